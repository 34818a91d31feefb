/*
 * Builds the three texts that listenkamm-cli prints on its own, each in German and each ending in
 * a newline: the full help, the version line and the hint after a usage error. The synopsis is
 * stored once, in kUsageLine, and both the help and the hint put it at their top, so the two can
 * never show different call forms. The functions only build strings. Writing them out and choosing
 * the exit status are left to the caller.
 */
#include "cli/help_text.hpp"

#include "kobaltsammlung/version.hpp"

#include <string_view>

namespace lk::cli {
namespace {

// The synopsis: four lines with no newline after the last, because HelpText and UsageHint each add
// their own before what follows. It lives in an unnamed namespace, so only this file sees it. It
// gives the run form and the --undo form. The --help/--version line is not part of it, so only the
// full help adds that line, and a usage hint shows just the two forms that do work.
constexpr std::string_view kUsageLine =
    "Aufruf: listenkamm-cli [--case-sensitive] [--separator NAME] [--dry-run]\n"
    "                       [--removed DATEI2] [--removed-numbers DATEI2] [--force]\n"
    "                       [--memory GRÖSSE] [--quiet] [--] DATEI\n"
    "       listenkamm-cli --undo [--force] DATEI";

} // namespace

// Returns the whole --help answer. It holds the synopsis, the --help/--version form, what
// filtering does, the options, which stream gets which message, encodings and line ends, the pass
// for lists larger than memory, examples and the exit statuses.
std::string HelpText()
{
    // Only the first operand is a std::string. All the literals after the "\n" are adjacent and
    // join at compile time into one, so the result takes just two concatenations. The table of
    // return values near the end repeats the constants of exit_status.hpp (0, 1, 2, 3, 4, 5, 6 and
    // 64, with the same meanings). A change to a constant or to ExitStatusOf must therefore be
    // carried into this text. The option spellings and short forms here are the ones
    // ArgumentParser in options.cpp matches, and the separator names are those of
    // kSeparatorChoices there.
    return std::string(kUsageLine) + "\n" +
           "       listenkamm-cli --help | --version\n"
           "\n"
           "Entfernt doppelte Einträge aus der Textliste DATEI. Von jedem Eintrag bleibt das\n"
           "erste Vorkommen in der Reihenfolge der Datei; spätere Doubletten und leere Zeilen\n"
           "fallen weg. Die unveränderte Datei wird als DATEI.BAK gesichert (eine ältere\n"
           "Sicherung wird ohne Rückfrage ersetzt), die gefilterte Liste tritt an die Stelle\n"
           "von DATEI. Ist DATEI eine symbolische Verknüpfung, wird die Datei gefiltert, auf\n"
           "die sie zeigt, dort, wo sie liegt. Eine versteckte DATEI (der Name beginnt mit\n"
           "einem Punkt) gilt als nicht gefunden: So heißen die Zwischendateien der Läufe,\n"
           "und keine davon soll je selbst als Liste gefiltert werden.\n"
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
           "                         Zeilenenden in DATEI2 schreiben (auch beim Probelauf),\n"
           "                         bevor die Liste angetastet wird, mit Rechten und Gruppe\n"
           "                         der Liste. Ein Zeichengerät oder eine Pipe (/dev/null,\n"
           "                         /dev/stdout) wird beschrieben, nie ersetzt\n"
           "      --removed-numbers DATEI2\n"
           "                         die entfernten Zeilen als „Zeile;Doublette von\n"
           "                         Zeile;Inhalt“ in DATEI2 schreiben (leere Zeilen: das\n"
           "                         zweite Feld bleibt leer)\n"
           "      --keep first|last  von jedem Eintrag bleibt die erste (Vorgabe) oder die\n"
           "                         letzte Zeile, dort, wo sie steht\n"
           "      --unique-only      nur Zeilen, deren Eintrag genau einmal vorkommt,\n"
           "                         bleiben; nicht zusammen mit --keep last\n"
           "  -f, --force            eine vorhandene Datei DATEI2 ersetzen (ohne -f: Abbruch\n"
           "                         mit 64, nichts geschrieben); mit --undo: auch ohne\n"
           "                         Aufzeichnung des Laufs tauschen (eine Sicherung eines\n"
           "                         anderen Programms oder einer älteren Version)\n"
           "      --undo DATEI       das Filtern rückgängig machen: DATEI und DATEI.BAK\n"
           "                         tauschen die Namen (ein zweites --undo stellt die\n"
           "                         gefilterte Liste wieder her). Ist DATEI eine\n"
           "                         Verknüpfung, liegt DATEI.BAK neben der Datei, auf die\n"
           "                         sie zeigt. Abgelehnt, solange ein Lauf eine der beiden\n"
           "                         bearbeitet, wenn eine seit dem Lauf verändert wurde\n"
           "                         oder beide dieselbe Datei sind\n"
           "      --memory GRÖSSE    so viel Arbeitsspeicher darf der Lauf belegen, z. B. 512M\n"
           "                         oder 4G (ohne die Option: die Grenze der cgroup des\n"
           "                         Prozesses, sonst der verfügbare Speicher). Braucht die\n"
           "                         Liste mehr, wird sie in Teilen gefiltert (siehe unten)\n"
           "      --quiet            keinen Fortschrittsbalken zeigen\n"
           "      --                 alles Weitere ist die DATEI, auch wenn es mit - beginnt\n"
           "      --help             diese Hilfe zeigen\n"
           "      --version          die Version zeigen\n"
           "\n"
           "Die Erfolgsmeldung erscheint auf der Standardausgabe, Fehler und Warnungen auf der\n"
           "Standardfehlerausgabe, ebenso nach der Erfolgsmeldung die Zahl der entfernten\n"
           "leeren Zeilen, wenn es welche gab. Ist die Standardfehlerausgabe ein Terminal,\n"
           "zeigt dort ein Balken den Fortschritt.\n"
           "\n"
           "Zeichensätze und Zeilenenden:\n"
           "  Erkannt werden UTF-8 mit oder ohne Byte-Order-Mark, UTF-16 (LE und BE, mit\n"
           "  Byte-Order-Mark) und 8-Bit-Listen in Windows-1252. Die Byte-Order-Mark gehört\n"
           "  zu keinem Eintrag und bleibt am Anfang; UTF-16 wird als UTF-16 geschrieben.\n"
           "  Ohne -c gilt Unicode (\"Müller\" mit ü oder mit u und Trema ist ein Eintrag);\n"
           "  ist die Datei nicht durchweg UTF-8, gilt das für jede Zeile, die für sich\n"
           "  gültiges UTF-8 ist; jede andere wird nach Windows-1252 verglichen.\n"
           "  Zeilen enden mit CR LF, in Dateien ganz ohne CR LF mit LF, in Dateien ohne\n"
           "  CR LF und LF mit CR (\"CSV (Macintosh)\"). Ein LF allein in\n"
           "  einer CR-LF-Liste trennt keine Zeilen; wie oft es vorkommt und in welcher Zeile\n"
           "  zuerst, steht dann nach der Erfolgsmeldung auf der Standardfehlerausgabe.\n"
           "  Mit -s: Beginnt eine Zeile mit \", reicht die erste Spalte bis zum\n"
           "  schließenden \" (\"\" darin ist ein \"); Trennzeichen darin zählen nicht.\n"
           "  Eine Datei mit Null-Bytes, die nicht UTF-16 ist, gilt nicht als Textliste:\n"
           "  nichts wird geschrieben, Rückgabewert 5.\n"
           "\n"
           "Listen, die größer sind als der Arbeitsspeicher:\n"
           "  Braucht die Liste im Speicher (ihre Größe, etwa 16 Bytes je Zeile, bei UTF-16\n"
           "  dazu ihre UTF-8-Fassung) mehr, als der Lauf belegen darf, wird sie in vier\n"
           "  Durchgängen nur von vorn nach hinten gelesen; das Ergebnis ist dasselbe, und\n"
           "  der Lauf bleibt in seiner Grenze, auch bei sehr vielen oder sehr langen\n"
           "  Zeilen. Die Zwischendateien liegen in einem versteckten Ordner neben DATEI,\n"
           "  beim Probelauf (-n) in einem privaten Ordner in $TMPDIR (sonst /tmp): ein\n"
           "  Probelauf schreibt nichts neben DATEI, auch nicht in einem schreibgeschützten\n"
           "  oder vollen Ordner. Auf dem Datenträger dieses Ordners müssen etwa die Größe\n"
           "  der Liste und 32 Bytes je Zeile frei sein, bei UTF-16 dazu das Anderthalbfache\n"
           "  der Liste. Das wird vor dem Lauf geprüft: reicht der Platz nicht, wird nichts\n"
           "  geschrieben, Rückgabewert 6.\n"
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
           "   3  keine Sicherungskopie möglich; DATEI und DATEI.BAK sind unverändert\n"
           "   4  gefilterte Liste nicht geschrieben; DATEI und DATEI.BAK sind unverändert\n"
           "   5  anderer Fehler; nichts geschrieben: Lesen, Arbeitsspeicher, Zählerüberlauf,\n"
           "      DATEI gerade von einem anderen Lauf gesperrt oder inzwischen geändert, Ordner\n"
           "      nimmt keine neue Datei auf, die entfernten Zeilen ließen sich nicht\n"
           "      schreiben. Auch: die Meldung ließ sich nicht ausgeben (die Liste ist dann\n"
           "      gefiltert); --undo war nicht möglich (keine Sicherung, keine gewöhnliche\n"
           "      Datei, eine der beiden gerade gesperrt, seit dem Lauf verändert oder ohne\n"
           "      Aufzeichnung des Laufs, Ordner schreibgeschützt)\n"
           "   6  zu wenig Platz für die Zwischendateien einer Liste, die größer ist als der\n"
           "      Arbeitsspeicher; nichts geschrieben\n"
           "  64  falscher Aufruf; auch: DATEI2 ist die Liste oder ihre Sicherung, ein\n"
           "      Ordner oder schon vorhanden (ohne --force); nichts geschrieben\n"
           "Strg+C, SIGHUP und SIGTERM beenden das Programm durch das Signal (in der Shell 130,\n"
           "129, 143); die Liste bleibt dann unverändert.\n";
}

// The --version answer: the program name and kVersionText on one line.
std::string VersionText()
{
    // kVersionText is wrapped in std::string so the concatenation has a std::string operand to
    // start from.
    return "listenkamm-cli " + std::string(kVersionText) + "\n";
}

// The text for stderr after a wrong call: the error after the program name, then the synopsis,
// then a pointer to --help.
std::string UsageHint(const std::string& error)
{
    // For the error "keine DATEI angegeben" the text begins "listenkamm-cli: keine DATEI
    // angegeben". The four synopsis lines follow, then "Mehr dazu: listenkamm-cli --help". The
    // error is inserted as given, with only a newline after it, so it has to be a single line, as
    // Command.error is meant to be.
    return "listenkamm-cli: " + error + "\n" + std::string(kUsageLine) +
           "\nMehr dazu: listenkamm-cli --help\n";
}
} // namespace lk::cli
