#include "app/remembered_settings.hpp"

#include "app/dialogs.hpp"

#include <QSettings>

namespace lk::gui {
namespace {

const QString kMultiColumnKey = QStringLiteral("Optionen/MehrereSpalten");
const QString kCaseSensitiveKey = QStringLiteral("Optionen/GrossKleinUnterscheiden");
const QString kSeparatorKey = QStringLiteral("Optionen/Spaltentrenner");
const QString kLastFolderKey = QStringLiteral("Dateiauswahl/LetzterOrdner");

} // namespace

RememberedSettings::RememberedSettings()
    : settings_(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                            QStringLiteral("Tannwerk"),
                                            QStringLiteral("Listenkamm")))
{
}

RememberedSettings::~RememberedSettings() = default;

RememberedOptions RememberedSettings::Options() const
{
    RememberedOptions options;
    options.multiColumn = settings_->value(kMultiColumnKey, options.multiColumn).toBool();
    options.caseSensitive = settings_->value(kCaseSensitiveKey, options.caseSensitive).toBool();
    bool isNumber = false;
    const int code = settings_->value(kSeparatorKey, options.separatorCode).toInt(&isNumber);
    if (isNumber) {
        options.separatorCode = code;
    }
    return options;
}

void RememberedSettings::SetOptions(const RememberedOptions& options)
{
    settings_->setValue(kMultiColumnKey, options.multiColumn);
    settings_->setValue(kCaseSensitiveKey, options.caseSensitive);
    settings_->setValue(kSeparatorKey, options.separatorCode);
    settings_->sync();
}

std::string RememberedSettings::LastFolder() const
{
    return PathFromQString(settings_->value(kLastFolderKey).toString());
}

void RememberedSettings::SetLastFolder(const std::string& folder)
{
    settings_->setValue(kLastFolderKey, PathToQString(folder));
    settings_->sync();
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace lk::gui
