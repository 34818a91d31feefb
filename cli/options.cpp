#include "options.hpp"

#include "kobaltsammlung/version.hpp"

namespace lk::cli {
namespace {

constexpr std::string_view kUsageLine =
    "Aufruf: listenkamm-cli [--case-sensitive] [--separator NAME] [--dry-run]\n"
    "                       [--removed DATEI2] [--removed-numbers DATEI2] [--quiet] [--] DATEI\n"
    "       listenkamm-cli --undo DATEI";

constexpr std::string_view kSeparatorChoices =
    "tab, comma, semicolon, colon, space oder Tabulator, Komma, Semikolon, Doppelpunkt, "
    "Leerzeichen";

std::string Quoted(std::string_view text)
{
    return "„" + std::string(text) + "“";
}

Command Error(std::string text)
{
    Command command;
    command.kind = CommandKind::UsageError;
    command.error = std::move(text);
    return command;
}

} // namespace

int ExitStatusOf(RunOutcome outcome)
{
    switch (outcome) {
    case RunOutcome::Written:
    case RunOutcome::Previewed:
        return kExitWritten;
    case RunOutcome::FileMissing:
        return kExitFileMissing;
    case RunOutcome::SeparatorMissing:
        return kExitSeparatorMissing;
    case RunOutcome::BackupFailed:
        return kExitBackupFailed;
    case RunOutcome::WriteFailed:
        return kExitWriteFailed;
    case RunOutcome::ReadFailed:
    case RunOutcome::NotText:
    case RunOutcome::OutOfMemory:
    case RunOutcome::CountOverflow:
    case RunOutcome::Stopped:
    case RunOutcome::Locked:
    case RunOutcome::FolderRefused:
    case RunOutcome::Changed:
        return kExitOtherFailure;
    }
    return kExitOtherFailure;
}

Command ParseArguments(const std::vector<std::string>& args)
{
    Command command;
    command.kind = CommandKind::Run;
    std::vector<std::string> files;
    bool optionsEnded = false;

    const auto setSeparator = [&](std::string_view name) -> bool {
        const std::optional<SeparatorInfo> separator = SeparatorByName(name);
        if (!separator) {
            return false;
        }
        command.options.separator = separator;
        return true;
    };
    const auto unknownSeparator = [](std::string_view name) {
        return Error("unbekanntes Trennzeichen " + Quoted(name) +
                     " (erlaubt: " + std::string(kSeparatorChoices) + ")");
    };
    const auto missingName = [](std::string_view option) {
        return Error("Option " + Quoted(option) + " braucht einen Namen (" +
                     std::string(kSeparatorChoices) + ")");
    };

    bool undo = false;
    // An option's value: after "=" or the next argument.
    const auto valueOf = [&](const std::string& arg, size_t equals, size_t& i,
                             std::string& value) -> bool {
        if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
            return true;
        }
        if (i + 1 < args.size()) {
            value = args[++i];
            return true;
        }
        return false;
    };

    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            files.push_back(arg); // "-" alone is a file name too
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg.starts_with("--")) {
            const size_t equals = arg.find('=');
            const std::string name = arg.substr(0, equals);
            const bool hasValue = equals != std::string::npos;
            if (name == "--separator") {
                if (hasValue) {
                    if (!setSeparator(std::string_view(arg).substr(equals + 1))) {
                        return unknownSeparator(std::string_view(arg).substr(equals + 1));
                    }
                } else if (i + 1 < args.size()) {
                    ++i;
                    if (!setSeparator(args[i])) {
                        return unknownSeparator(args[i]);
                    }
                } else {
                    return missingName(name);
                }
                continue;
            }
            if (name == "--removed" || name == "--removed-numbers") {
                std::string& target = name == "--removed" ? command.options.removedFile
                                                          : command.options.removedNumbersFile;
                if (!valueOf(arg, equals, i, target) || target.empty()) {
                    return Error("Option " + Quoted(name) + " braucht einen Dateinamen");
                }
                continue;
            }
            if (name != "--case-sensitive" && name != "--quiet" && name != "--help" &&
                name != "--version" && name != "--dry-run" && name != "--undo") {
                return Error("unbekannte Option " + Quoted(name));
            }
            if (hasValue) {
                return Error("Option " + Quoted(name) + " erwartet keinen Wert");
            }
            if (name == "--help") {
                command.kind = CommandKind::Help;
                return command;
            }
            if (name == "--version") {
                command.kind = CommandKind::Version;
                return command;
            }
            if (name == "--dry-run") {
                command.options.dryRun = true;
            } else if (name == "--undo") {
                undo = true;
            } else {
                (name == "--quiet" ? command.options.quiet : command.options.caseSensitive) = true;
            }
            continue;
        }
        // A cluster of short options, e.g. "-c", "-cs tab" or "-stab".
        for (size_t k = 1; k < arg.size(); ++k) {
            if (arg[k] == 'c' || arg[k] == 'n') {
                (arg[k] == 'c' ? command.options.caseSensitive : command.options.dryRun) = true;
                continue;
            }
            if (arg[k] == 's') {
                std::string_view value;
                if (k + 1 < arg.size()) {
                    value = std::string_view(arg).substr(k + 1);
                } else if (i + 1 < args.size()) {
                    value = args[++i];
                } else {
                    return missingName("-s");
                }
                if (!setSeparator(value)) {
                    return unknownSeparator(value);
                }
                break;
            }
            return Error("unbekannte Option " + Quoted(std::string("-") + arg[k]));
        }
    }

    if (files.empty()) {
        return Error("keine DATEI angegeben");
    }
    if (files.size() > 1) {
        return Error("nur eine DATEI erlaubt, angegeben: " + Quoted(files[0]) + ", " +
                     Quoted(files[1]) + (files.size() > 2 ? " …" : ""));
    }
    command.options.file = files.front();
    if (undo) {
        const CliOptions& o = command.options;
        if (o.dryRun || o.caseSensitive || o.separator || !o.removedFile.empty() ||
            !o.removedNumbersFile.empty()) {
            return Error("Option „--undo“ verträgt sich nur mit „--quiet“");
        }
        command.kind = CommandKind::Undo;
    }
    return command;
}

std::string HelpText()
{
    return std::string(kUsageLine) + "\n" +
           "       listenkamm-cli --help | --version\n"
           "\n"
           "Entfernt doppelte Einträge aus der Textliste DATEI. Von jedem Eintrag bleibt das\n"
           "erste Vorkommen in der Reihenfolge der Datei; spätere Doubletten und leere Zeilen\n"
           "fallen weg. Die unveränderte Datei wird als DATEI.BAK gesichert (eine ältere\n"
           "Sicherung wird ohne Rückfrage ersetzt), die gefilterte Liste tritt an die Stelle\n"
           "von DATEI. Ist DATEI eine symbolische Verknüpfung, wird die Datei gefiltert, auf\n"
           "die sie zeigt, dort, wo sie liegt.\n"
           "Ohne Optionen zählt die ganze Zeile, und Groß- und Kleinschreibung wird nicht\n"
           "unterschieden.\n"
           "\n"
           "Optionen:\n"
           "  -c, --case-sensitive   Groß- und Kleinschreibung unterscheiden\n"
           "  -s, --separator NAME   Liste mit mehreren Spalten: nur der Text vor dem ersten\n"
           "                         Trennzeichen entscheidet, was eine Doublette ist.\n"
           "                         NAME ist tab, comma, semicolon, colon, space oder\n"
           "                         Tabulator, Komma, Semikolon, Doppelpunkt, Leerzeichen\n"
           "                         (Groß-/Kleinschreibung beliebig)\n"
           "  -n, --dry-run          Probelauf: filtern und zählen, aber nichts schreiben\n"
           "                         (keine Sicherung, keine neue Liste)\n"
           "      --removed DATEI2   die entfernten Zeilen Byte für Byte mit ihren\n"
           "                         Zeilenenden in DATEI2 schreiben (auch beim Probelauf)\n"
           "      --removed-numbers DATEI2\n"
           "                         die entfernten Zeilen als „Zeile;Doublette von\n"
           "                         Zeile;Inhalt“ in DATEI2 schreiben (leere Zeilen: das\n"
           "                         zweite Feld bleibt leer)\n"
           "      --undo DATEI       das Filtern rückgängig machen: DATEI und DATEI.BAK\n"
           "                         tauschen die Namen (ein zweites --undo stellt die\n"
           "                         gefilterte Liste wieder her)\n"
           "      --quiet            keinen Fortschrittsbalken zeigen\n"
           "      --                 alles Weitere ist die DATEI, auch wenn es mit - beginnt\n"
           "      --help             diese Hilfe zeigen\n"
           "      --version          die Version zeigen\n"
           "\n"
           "Die Erfolgsmeldung erscheint auf der Standardausgabe, Fehler und Warnungen auf der\n"
           "Standardfehlerausgabe. Ist diese ein Terminal, zeigt dort ein Balken den\n"
           "Fortschritt.\n"
           "\n"
           "Zeichensätze und Zeilenenden:\n"
           "  Erkannt werden UTF-8 mit oder ohne Byte-Order-Mark, UTF-16 (LE und BE, mit\n"
           "  Byte-Order-Mark) und 8-Bit-Listen in Windows-1252. Die Byte-Order-Mark gehört\n"
           "  zu keinem Eintrag und bleibt am Anfang; UTF-16 wird als UTF-16 geschrieben.\n"
           "  Ohne -c gilt Unicode (\"Müller\" mit ü oder mit u und Trema ist ein Eintrag);\n"
           "  ist die Datei nicht durchweg UTF-8, gilt das für jede Zeile, die für sich\n"
           "  gültiges UTF-8 ist; jede andere wird nach Windows-1252 verglichen.\n"
           "  Zeilen enden mit CR LF, in Dateien ganz ohne CR LF mit LF. Ein LF allein in\n"
           "  einer CR-LF-Liste trennt keine Zeilen; wie oft es vorkommt und in welcher Zeile\n"
           "  zuerst, steht dann nach der Erfolgsmeldung auf der Standardfehlerausgabe.\n"
           "  Mit -s: Beginnt eine Zeile mit \", reicht die erste Spalte bis zum\n"
           "  schließenden \" (\"\" darin ist ein \"); Trennzeichen darin zählen nicht.\n"
           "  Eine Datei mit Null-Bytes, die nicht UTF-16 ist, gilt nicht als Textliste:\n"
           "  nichts wird geschrieben, Rückgabewert 5.\n"
           "\n"
           "Beispiele:\n"
           "  listenkamm-cli kunden.txt\n"
           "  listenkamm-cli --case-sensitive --separator semikolon adressen.csv\n"
           "  listenkamm-cli -s tab --quiet -- -liste.txt\n"
           "  listenkamm-cli -n --removed-numbers doubletten.csv kunden.txt\n"
           "  listenkamm-cli --undo kunden.txt\n"
           "\n"
           "Rückgabewerte:\n"
           "   0  gefiltert und geschrieben (beim Probelauf: gefiltert), oder rückgängig gemacht\n"
           "   1  Datei nicht gefunden\n"
           "   2  Trennzeichen in einer Zeile nicht gefunden; nichts geschrieben\n"
           "   3  keine Sicherungskopie möglich; die Datei ist unverändert\n"
           "   4  gefilterte Liste nicht geschrieben; das Original liegt in DATEI.BAK\n"
           "   5  anderer Fehler; nichts geschrieben: Lesen, Arbeitsspeicher, Zählerüberlauf,\n"
           "      DATEI gerade von einem anderen Lauf gesperrt oder inzwischen geändert, Ordner\n"
           "      nimmt keine neue Datei auf. Auch: die Meldung ließ sich nicht ausgeben (die\n"
           "      Liste ist dann gefiltert); die entfernten Zeilen wurden nicht geschrieben;\n"
           "      --undo war nicht möglich (keine Sicherung, keine gewöhnliche Datei, Ordner\n"
           "      schreibgeschützt)\n"
           "  64  falscher Aufruf\n"
           "Strg+C, SIGHUP und SIGTERM beenden das Programm durch das Signal (in der Shell 130,\n"
           "129, 143); die Liste bleibt dann unverändert.\n";
}

std::string VersionText()
{
    return "listenkamm-cli " + std::string(kVersionText) + "\n";
}

std::string UsageHint(const std::string& error)
{
    return "listenkamm-cli: " + error + "\n" + std::string(kUsageLine) +
           "\nMehr dazu: listenkamm-cli --help\n";
}

} // namespace lk::cli
