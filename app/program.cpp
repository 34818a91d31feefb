#include "app/program.hpp"

#include "app/artwork.hpp"
#include "app/dialogs.hpp"
#include "kobaltsammlung/version.hpp"

#include <QApplication>
#include <QCommandLineParser>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>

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

    // The window speaks German whatever the system's language: so do the
    // dates and numbers of Qt's own dialogs (the file dialog's list).
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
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

std::optional<std::string> ListFromCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Entfernt doppelte Einträge aus Textlisten."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(
        QStringLiteral("DATEI"),
        QStringLiteral("die zu filternde Liste (wie mit \"Pfad\" gewählt)"),
        QStringLiteral("[DATEI]"));
    parser.process(arguments); // answers --help, --version and unknown options itself
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) {
        std::fprintf(stderr,
                     "%s: Bitte nur eine Datei angeben; Listenkamm filtert eine Liste "
                     "auf einmal.\n",
                     qPrintable(QCoreApplication::applicationName().toLower()));
        std::exit(1);
    }
    if (files.isEmpty()) {
        return std::nullopt;
    }
    return PathFromQString(files.front());
}

} // namespace lk::gui
