#include "app/program.hpp"

#include "app/artwork.hpp"
#include "kobaltsammlung/version.hpp"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace lk::gui {

bool SetUpApplication(QApplication& app)
{
    QApplication::setApplicationName(QStringLiteral("Listenkamm"));
    QApplication::setApplicationVersion(
        QString::fromUtf8(kVersionText.data(), static_cast<qsizetype>(kVersionText.size())));
    // The installed desktop entry, so the desktop shows its name and icon for the window.
    QApplication::setDesktopFileName(QStringLiteral("example.tannwerk.Listenkamm"));
    InitMainResources();
    QApplication::setWindowIcon(ProgramIcon());

    auto* translator = new QTranslator(&app);
    const bool loaded = translator->load(QStringLiteral("qtbase_de"),
                                         QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (loaded) {
        QApplication::installTranslator(translator);
    } else {
        delete translator;
    }
    return loaded;
}

} // namespace lk::gui
