#include "app/remembered_settings.hpp"

#include "app/dialogs.hpp"

#include <QSettings>
#include <QStringList>

#include <utility>

namespace lk::gui {
namespace {

const QString kMultiColumnKey = QStringLiteral("Optionen/MehrereSpalten");
const QString kCaseSensitiveKey = QStringLiteral("Optionen/GrossKleinUnterscheiden");
const QString kSeparatorKey = QStringLiteral("Optionen/Spaltentrenner");
const QString kKeyColumnsKey = QStringLiteral("Regeln/Spalten");
const QString kHeaderKey = QStringLiteral("Regeln/Kopfzeile");
const QString kBlanksKey = QStringLiteral("Regeln/LeerzeichenUebergehen");
const QString kUmlautsKey = QStringLiteral("Regeln/UmlauteUmschreiben");
const QString kAccentsKey = QStringLiteral("Regeln/AkzenteUebergehen");
const QString kPunctuationKey = QStringLiteral("Regeln/SatzzeichenUebergehen");
const QString kKeepKey = QStringLiteral("Regeln/EsBleibt");
const QString kOtherListsKey = QStringLiteral("Regeln/AndereListen");

// Which line stays, by a word rather than a number: a later rule gets a word
// of its own, and an unknown word leaves the first line.
const std::pair<KeepRule, QString> kKeepWords[] = {
    {KeepRule::First, QStringLiteral("erste")},
    {KeepRule::Last, QStringLiteral("letzte")},
    {KeepRule::UniqueOnly, QStringLiteral("einmalige")},
};

FilterOptions ReadRules(const QSettings& settings)
{
    FilterOptions rules;
    for (const QString& column : settings.value(kKeyColumnsKey).toStringList()) {
        rules.keyColumns.push_back(column.toStdString());
    }
    rules.header = settings.value(kHeaderKey, false).toBool();
    rules.ignoreBlanks = settings.value(kBlanksKey, false).toBool();
    rules.foldUmlauts = settings.value(kUmlautsKey, false).toBool();
    rules.ignoreAccents = settings.value(kAccentsKey, false).toBool();
    rules.ignorePunctuation = settings.value(kPunctuationKey, false).toBool();
    for (const QString& path : settings.value(kOtherListsKey).toStringList()) {
        rules.excludeLists.push_back(PathFromQString(path));
    }
    const QString keep = settings.value(kKeepKey).toString();
    for (const auto& [rule, word] : kKeepWords) {
        if (keep == word) {
            rules.keep = rule;
        }
    }
    return rules;
}

void WriteRules(QSettings& settings, const FilterOptions& rules)
{
    QStringList columns;
    for (const std::string& column : rules.keyColumns) {
        columns.append(QString::fromStdString(column));
    }
    settings.setValue(kKeyColumnsKey, columns);
    settings.setValue(kHeaderKey, rules.header);
    settings.setValue(kBlanksKey, rules.ignoreBlanks);
    settings.setValue(kUmlautsKey, rules.foldUmlauts);
    settings.setValue(kAccentsKey, rules.ignoreAccents);
    settings.setValue(kPunctuationKey, rules.ignorePunctuation);
    QStringList others;
    for (const std::string& path : rules.excludeLists) {
        others.append(PathToQString(path));
    }
    settings.setValue(kOtherListsKey, others);
    for (const auto& [rule, word] : kKeepWords) {
        if (rules.keep == rule) {
            settings.setValue(kKeepKey, word);
        }
    }
}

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
    options.rules = ReadRules(*settings_);
    return options;
}

void RememberedSettings::SetOptions(const RememberedOptions& options)
{
    settings_->setValue(kMultiColumnKey, options.multiColumn);
    settings_->setValue(kCaseSensitiveKey, options.caseSensitive);
    settings_->setValue(kSeparatorKey, options.separatorCode);
    WriteRules(*settings_, options.rules);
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
