/*
 * Checks the command-line layer without starting a process. ParseArguments turns an argument
 * vector into a Command whose kind (Run, Undo, Similar, Help, Version or UsageError), options and
 * error text are inspected. FilterOptionsOf then derives the filter settings from a run's options.
 * SeparatorByName and ParseByteSize are tested directly, as is ExitStatusOf, which maps each run
 * outcome to a process status. Version text and the usage hint are compared exactly, while the
 * help text is only searched for fragments.
 */
#include "cli/exit_status.hpp"
#include "cli/help_text.hpp"
#include "cli/options.hpp"
#include "kobaltsammlung/version.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lk::cli {
namespace {

// Every English and German spelling in every letter case must map to the same separator. code()
// gives the character code (9 tab, 44 comma, 59 semicolon, 58 colon, 32 space), and germanName is
// always the German name, whichever spelling was used.
TEST(CliSeparator, AcceptsEnglishAndGermanNamesInAnyCase)
{
    struct Case
    {
        std::vector<std::string> names;
        int32_t code;
        std::string germanName;
    };
    const std::vector<Case> cases = {
        {{"tab", "TAB", "Tab", "tabulator", "Tabulator", "TABULATOR"}, 9, "Tabulator"},
        {{"comma", "Comma", "COMMA", "komma", "Komma", "KoMmA"}, 44, "Komma"},
        {{"semicolon", "SemiColon", "semikolon", "Semikolon", "SEMIKOLON"}, 59, "Semikolon"},
        {{"colon", "COLON", "doppelpunkt", "Doppelpunkt"}, 58, "Doppelpunkt"},
        {{"space", "Space", "leerzeichen", "Leerzeichen", "LEERZEICHEN"}, 32, "Leerzeichen"},
    };
    for (const Case& c : cases) {
        for (const std::string& name : c.names) {
            const auto separator = SeparatorByName(name);
            ASSERT_TRUE(separator.has_value()) << name;
            EXPECT_EQ(separator->code(), c.code) << name;
            EXPECT_EQ(separator->germanName, c.germanName) << name;
        }
    }
    // Refused names: the empty name, a literal separator character, a prefix, a plural,
    // surrounding spaces and a code number. Lookup neither trims nor matches partially.
    for (const std::string name : {"", ";", "semi", "tabs", " tab", "Semikolon ", "9", "kommas"}) {
        EXPECT_FALSE(SeparatorByName(name).has_value()) << '"' << name << '"';
    }
}

// The separator field is 0 when no separator was parsed, as in a whole-line run. The cases cover
// options placed after the file, "--" ending option parsing, and a value attached to -s or given
// in the next argument. They also show bundled short flags (-qcs), a repeated -s where the last
// one wins (tab then comma gives 44), and "-" or "" taken as plain file names.
TEST(CliArguments, SpellingsOfARun)
{
    struct Case
    {
        std::vector<std::string> args;
        bool caseSensitive;
        int32_t separator; // 0: whole-line run
        bool quiet;
        std::string file;
    };
    const std::vector<Case> cases = {
        {{"liste.txt"}, false, 0, false, "liste.txt"},
        {{"-c", "liste.txt"}, true, 0, false, "liste.txt"},
        {{"--case-sensitive", "liste.txt"}, true, 0, false, "liste.txt"},
        {{"liste.txt", "--case-sensitive"}, true, 0, false, "liste.txt"},
        {{"-s", "tab", "liste.txt"}, false, 9, false, "liste.txt"},
        {{"--separator", "Komma", "liste.txt"}, false, 44, false, "liste.txt"},
        {{"--separator=SEMICOLON", "liste.txt"}, false, 59, false, "liste.txt"},
        {{"-sdoppelpunkt", "liste.txt"}, false, 58, false, "liste.txt"},
        {{"-cs", "space", "liste.txt"}, true, 32, false, "liste.txt"},
        {{"-s", "tab", "-s", "comma", "liste.txt"}, false, 44, false, "liste.txt"},
        {{"--quiet", "liste.txt"}, false, 0, true, "liste.txt"},
        {{"--", "-c"}, false, 0, false, "-c"},
        {{"-c", "--", "--quiet"}, true, 0, false, "--quiet"},
        {{"--", "--"}, false, 0, false, "--"},
        {{"-"}, false, 0, false, "-"},
        {{""}, false, 0, false, ""},
        {{"--quiet", "-c", "-s", "Leerzeichen", "--", "a b.txt"}, true, 32, true, "a b.txt"},
        {{"-fc", "liste.txt"}, true, 0, false, "liste.txt"},
        {{"-q", "liste.txt"}, false, 0, true, "liste.txt"},
        {{"-qcs", "tab", "liste.txt"}, true, 9, true, "liste.txt"},
    };
    for (const Case& c : cases) {
        const Command command = ParseArguments(c.args);
        const std::string label = testing::PrintToString(c.args);
        ASSERT_EQ(command.kind, CommandKind::Run) << label << ": " << command.error;
        EXPECT_EQ(command.options.caseSensitive, c.caseSensitive) << label;
        EXPECT_EQ(command.options.separator ? command.options.separator->code() : 0, c.separator)
            << label;
        EXPECT_EQ(command.options.quiet, c.quiet) << label;
        EXPECT_EQ(command.options.file, c.file) << label;
    }
    // --force is accepted before or after the file. Combined with --undo it still yields an Undo
    // command rather than an error.
    EXPECT_TRUE(ParseArguments({"-f", "liste.txt"}).options.force);
    EXPECT_TRUE(ParseArguments({"liste.txt", "--force"}).options.force);
    EXPECT_FALSE(ParseArguments({"liste.txt"}).options.force);
    EXPECT_EQ(ParseArguments({"--undo", "--force", "liste.txt"}).kind, CommandKind::Undo);
}

// A bytes value of 0 marks a refused text. Units are binary and case-insensitive, with an optional
// "i" and "B": 512M is 512 × 2^20 = 536870912, and 64K is 65536. Zero, a bare unit, a sign, a
// fraction, an unknown or doubled unit, an inner space and a product too large for uint64_t are
// all refused.
TEST(CliArguments, MemoryTakesASizeInBytesOrBinaryUnits)
{
    struct Case
    {
        const char* text;
        uint64_t bytes; // 0: refused
    };
    for (const Case& c :
         {Case{"512M", uint64_t{512} << 20}, Case{"512m", uint64_t{512} << 20},
          Case{"4G", uint64_t{4} << 30}, Case{"4GiB", uint64_t{4} << 30},
          Case{"4gb", uint64_t{4} << 30}, Case{"100000", 100000}, Case{"100000B", 100000},
          Case{"64K", 65536}, Case{"1T", uint64_t{1} << 40}, Case{"", 0}, Case{"0", 0},
          Case{"0M", 0}, Case{"M", 0}, Case{"-1G", 0}, Case{"1.5G", 0}, Case{"5X", 0},
          Case{"5 M", 0}, Case{"5MM", 0}, Case{"99999999999T", 0}}) {
        const std::optional<uint64_t> bytes = ParseByteSize(c.text);
        EXPECT_EQ(bytes.value_or(0), c.bytes) << '"' << c.text << '"';
    }
    EXPECT_EQ(ParseArguments({"--memory", "512M", "a.txt"}).options.memoryLimit,
              uint64_t{512} << 20);
    EXPECT_EQ(ParseArguments({"a.txt", "--memory=2G"}).options.memoryLimit, uint64_t{2} << 30);
    // Without --memory the limit stays 0.
    EXPECT_EQ(ParseArguments({"a.txt"}).options.memoryLimit, 0u);
    for (const auto& args : {std::vector<std::string>{"a.txt", "--memory"},
                             std::vector<std::string>{"--memory=viel", "a.txt"}}) {
        const Command command = ParseArguments(args);
        EXPECT_EQ(command.kind, CommandKind::UsageError);
        // A missing value and an unparsable one produce the same message.
        EXPECT_EQ(command.error, "Option „--memory“ braucht eine Größe wie 512M oder 4G");
    }
}

// The default is First. --unique-only overrides an explicit --keep first; the reverse with last is
// a usage error, tested below.
TEST(CliArguments, WhichLineStays)
{
    const std::pair<std::vector<std::string>, KeepRule> cases[] = {
        {{"a.txt"}, KeepRule::First},
        {{"--keep", "first", "a.txt"}, KeepRule::First},
        {{"--keep=last", "a.txt"}, KeepRule::Last},
        {{"a.txt", "--unique-only"}, KeepRule::UniqueOnly},
        {{"--keep", "first", "--unique-only", "a.txt"}, KeepRule::UniqueOnly},
    };
    for (const auto& [args, keep] : cases) {
        const Command command = ParseArguments(args);
        ASSERT_EQ(command.kind, CommandKind::Run) << testing::PrintToString(args);
        EXPECT_EQ(FilterOptionsOf(command.options).keep, keep) << testing::PrintToString(args);
    }
}

// "-" is standard output for every file the run writes; the list of line
// numbers to remove is read, and "-" there is a file's name.
TEST(CliArguments, DashNamesStandardOutputForTheFilesWritten)
{
    // Output names given as "-" become "/dev/stdout" for the removed lines, the removed line
    // numbers, the counts and the --similar file.
    const Command run =
        ParseArguments({"--removed", "-", "--removed-numbers=-", "--counts", "-", "liste.txt"});
    ASSERT_EQ(run.kind, CommandKind::Run) << run.error;
    EXPECT_EQ(run.options.removedFile, "/dev/stdout");
    EXPECT_EQ(run.options.removedNumbersFile, "/dev/stdout");
    EXPECT_EQ(run.options.countsFile, "/dev/stdout");
    const Command chosen = ParseArguments({"--remove-lines", "-", "--removed", "-", "liste.txt"});
    ASSERT_EQ(chosen.kind, CommandKind::Run) << chosen.error;
    // --remove-lines names a file that is read, so its "-" is kept as a literal name.
    EXPECT_EQ(chosen.options.chosenLinesFile, "-");
    EXPECT_EQ(chosen.options.removedFile, "/dev/stdout");
    const Command similar = ParseArguments({"--similar", "-", "liste.txt"});
    ASSERT_EQ(similar.kind, CommandKind::Similar) << similar.error;
    EXPECT_EQ(similar.options.similarFile, "/dev/stdout");
    // "./-" is the way to name a file called "-" for an output; it is kept unchanged.
    EXPECT_EQ(ParseArguments({"--removed", "./-", "liste.txt"}).options.removedFile, "./-");
}

TEST(CliArguments, OtherListsAreTakenInTheOrderGiven)
{
    // -x and --exclude accumulate across the whole command line in the order given, in attached,
    // "=" and separate forms. The list file may stand between them, and a value of "-" is kept
    // unchanged.
    const Command command = ParseArguments(
        {"-x", "a.csv", "--exclude=b.csv", "liste.csv", "-xc.csv", "--exclude", "-"});
    ASSERT_EQ(command.kind, CommandKind::Run) << command.error;
    EXPECT_EQ(FilterOptionsOf(command.options).excludeLists,
              (std::vector<std::string>{"a.csv", "b.csv", "c.csv", "-"}));
    EXPECT_EQ(command.options.file, "liste.csv");
    // Refused forms: -x with no value, an empty --exclude=, and -x combined with --undo.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"liste.csv", "-x"},
                                                 {"--exclude=", "liste.csv"},
                                                 {"--undo", "-x", "a.csv", "liste.csv"}}) {
        EXPECT_EQ(ParseArguments(args).kind, CommandKind::UsageError)
            << testing::PrintToString(args);
    }
}

TEST(CliArguments, HelpAndVersion)
{
    // --help and --version win over other options, even an unknown option that follows them.
    EXPECT_EQ(ParseArguments({"--help"}).kind, CommandKind::Help);
    EXPECT_EQ(ParseArguments({"--version"}).kind, CommandKind::Version);
    EXPECT_EQ(ParseArguments({"-c", "--help", "liste.txt"}).kind, CommandKind::Help);
    EXPECT_EQ(ParseArguments({"--version", "--bogus"}).kind, CommandKind::Version);
    // An error before them wins; after "--" they are file names.
    EXPECT_EQ(ParseArguments({"--bogus", "--help"}).kind, CommandKind::UsageError);
    const Command file = ParseArguments({"--", "--help"});
    EXPECT_EQ(file.kind, CommandKind::Run);
    EXPECT_EQ(file.options.file, "--help");

    // The version text is compared exactly. The help text is only checked for fragments, so its
    // wording can change without breaking this test as long as each fragment stays.
    EXPECT_EQ(VersionText(), "listenkamm-cli " + std::string(kVersionText) + "\n");
    const std::string help = HelpText();
    for (const char* needle :
         {"--case-sensitive", "-c,", "--separator NAME", "-s,", "-q, --quiet", "--help",
          "--version", "Beispiel", "listenkamm-cli --case-sensitive --separator",
          "tab, comma, semicolon", "Tabulator, Komma, Semikolon, Doppelpunkt", "64",
          "--memory GRÖSSE", "32 Bytes je Zeile", "   6  zu wenig Platz"}) {
        EXPECT_NE(help.find(needle), std::string::npos) << needle;
    }
}

TEST(CliArguments, UsageErrors)
{
    struct Case
    {
        std::vector<std::string> args;
        std::string errorPart;
    };
    // "-h" is not a short form of --help. Long option names are case-sensitive, and flags do not
    // accept "=value". In "-s a.txt" the file name is consumed as the separator name, so the
    // message names "a.txt" and no file is left. --similar refuses every option that writes or
    // changes the list.
    const std::vector<Case> cases = {
        {{}, "keine DATEI"},
        {{"-c"}, "keine DATEI"},
        {{"--quiet", "--"}, "keine DATEI"},
        {{"a.txt", "b.txt"}, "nur eine DATEI"},
        {{"a.txt", "--", "b.txt"}, "nur eine DATEI"},
        {{"--bogus", "a.txt"}, "unbekannte Option „--bogus“"},
        {{"-z", "a.txt"}, "unbekannte Option „-z“"},
        {{"-cz", "a.txt"}, "unbekannte Option „-z“"},
        {{"-h"}, "unbekannte Option „-h“"},
        {{"--case", "a.txt"}, "unbekannte Option „--case“"},
        {{"--Case-Sensitive", "a.txt"}, "unbekannte Option"},
        {{"--quiet=ja", "a.txt"}, "erwartet keinen Wert"},
        {{"--case-sensitive=1", "a.txt"}, "erwartet keinen Wert"},
        {{"--help=1"}, "erwartet keinen Wert"},
        {{"a.txt", "--separator"}, "braucht einen Namen"},
        {{"a.txt", "-s"}, "braucht einen Namen"},
        {{"a.txt", "-cs"}, "braucht einen Namen"},
        {{"--separator", "pipe", "a.txt"}, "unbekanntes Trennzeichen „pipe“"},
        {{"--separator=", "a.txt"}, "unbekanntes Trennzeichen „“"},
        {{"-s", ";", "a.txt"}, "unbekanntes Trennzeichen „;“"},
        {{"-s", "a.txt"}, "unbekanntes Trennzeichen „a.txt“"},
        {{"--keep", "middle", "a.txt"}, "„first“ oder „last“"},
        {{"a.txt", "--keep"}, "„first“ oder „last“"},
        {{"--unique-only", "--keep", "last", "a.txt"}, "ohne „--keep last“"},
        {{"--keep=last", "a.txt", "--unique-only"}, "ohne „--keep last“"},
        {{"--undo", "--keep", "last", "a.txt"}, "nur mit „--quiet“"},
        {{"--similar", "g.csv", "-n", "a.txt"}, "ändert nichts an der Liste"},
        {{"--similar", "g.csv", "--removed", "w.txt", "a.txt"}, "ändert nichts an der Liste"},
        {{"--similar", "g.csv", "--counts", "h.csv", "a.txt"}, "ändert nichts an der Liste"},
        {{"a.txt", "--similar"}, "braucht einen Dateinamen"},
        {{"--remove-lines", "z.txt", "--counts", "h.csv", "a.txt"}, "„--counts“"},
        {{"--remove-lines", "z.txt", "-x", "s.csv", "a.txt"}, "„--exclude“"},
        {{"--similar", "g.csv", "-x", "s.csv", "a.txt"}, "ändert nichts an der Liste"},
        {{"--remove-lines", "z.txt", "-s", "tab", "a.txt"}, "ohne Regeln für den Schlüssel"},
        {{"--remove-lines", "z.txt", "--similar", "g.csv", "a.txt"}, "ohne „--similar“"},
        {{"--undo", "--remove-lines", "z.txt", "a.txt"}, "nur mit „--quiet“"},
    };
    for (const Case& c : cases) {
        const Command command = ParseArguments(c.args);
        const std::string label = testing::PrintToString(c.args);
        EXPECT_EQ(command.kind, CommandKind::UsageError) << label;
        EXPECT_NE(command.error.find(c.errorPart), std::string::npos)
            << label << ": " << command.error;
    }
    // UsageHint adds the program name in front of the message and appends the full synopsis and a
    // pointer to --help. Because the text is compared exactly, any change to the usage lines must
    // be made here as well.
    const std::string hint = UsageHint("keine DATEI angegeben");
    EXPECT_EQ(hint,
              "listenkamm-cli: keine DATEI angegeben\n"
              "Aufruf: listenkamm-cli [--case-sensitive] [--separator NAME [--key SPALTEN]]\n"
              "                       [--header] [--ignore-blanks] [--fold-umlauts]\n"
              "                       [--ignore-accents] [--ignore-punctuation]\n"
              "                       [--keep first|last] [--unique-only] [--exclude LISTE]...\n"
              "                       [--dry-run]\n"
              "                       [--removed DATEI2] [--removed-numbers DATEI2]\n"
              "                       [--counts DATEI2] [--force] [--memory GRÖSSE] [--quiet]\n"
              "                       [--] DATEI\n"
              "       listenkamm-cli --similar DATEI2 [Schlüsselregeln] [--memory GRÖSSE]\n"
              "                       [--force] [--quiet] DATEI\n"
              "       listenkamm-cli --remove-lines DATEI3 [--dry-run] [--removed DATEI2]\n"
              "                       [--removed-numbers DATEI2] [--force] [--quiet] DATEI\n"
              "       listenkamm-cli --undo [--force] DATEI\n"
              "Mehr dazu: listenkamm-cli --help\n");
}

TEST(CliArguments, KeyRules)
{
    struct Case
    {
        std::vector<std::string> args;
        std::vector<std::string> columns;
        bool header, blanks, umlauts, accents, punctuation;
    };
    // -k values are split at commas and kept as text, so " Name " keeps its spaces in keyColumns.
    // multiColumn is true exactly when columns were given. "-cb" bundles case sensitivity with
    // ignoring blanks.
    const std::vector<Case> cases = {
        {{"-s", "tab", "-k", "2,3", "l"}, {"2", "3"}, false, false, false, false, false},
        {{"-stab", "-k3,1", "l"}, {"3", "1"}, false, false, false, false, false},
        {{"-s", "tab", "--key=E-Mail,2", "--header", "l"},
         {"E-Mail", "2"},
         true,
         false,
         false,
         false,
         false},
        {{"-s", "tab", "--key", " Name ", "--header", "l"},
         {" Name "},
         true,
         false,
         false,
         false,
         false},
        {{"-cb", "l"}, {}, false, true, false, false, false},
        {{"--ignore-blanks", "--fold-umlauts", "--ignore-accents", "--ignore-punctuation", "l"},
         {},
         false,
         true,
         true,
         true,
         true},
        {{"--header", "l"}, {}, true, false, false, false, false},
    };
    for (const Case& c : cases) {
        const Command command = ParseArguments(c.args);
        const std::string label = testing::PrintToString(c.args);
        ASSERT_EQ(command.kind, CommandKind::Run) << label << ": " << command.error;
        const FilterOptions o = FilterOptionsOf(command.options);
        EXPECT_EQ(o.keyColumns, c.columns) << label;
        EXPECT_EQ(o.header, c.header) << label;
        EXPECT_EQ(o.ignoreBlanks, c.blanks) << label;
        EXPECT_EQ(o.foldUmlauts, c.umlauts) << label;
        EXPECT_EQ(o.ignoreAccents, c.accents) << label;
        EXPECT_EQ(o.ignorePunctuation, c.punctuation) << label;
        EXPECT_EQ(o.multiColumn, !c.columns.empty()) << label;
    }
}

TEST(CliArguments, BadKeyColumnsSayWhatToWriteInstead)
{
    struct Case
    {
        std::vector<std::string> args;
        std::string errorPart;
    };
    // Key columns need a separator, and numbers count from 1. A name is allowed only with
    // --header, and "2x" is neither a number nor allowed as a name without a header. "2,02" and
    // "Name, name " each name one column twice. An empty list or an empty item between commas is
    // refused, and --undo rejects key rules.
    const std::vector<Case> cases = {
        {{"-k", "2", "l"}, "braucht das Trennzeichen der Spalten, z. B. „-s semicolon -k 2,3“"},
        {{"-s", "tab", "-k", "0", "l"}, "Spalten zählen ab 1"},
        {{"-s", "tab", "-k", "2,0", "l"}, "Spalten zählen ab 1"},
        {{"-s", "tab", "-k", "Name", "l"}, "oder Namen aus der Kopfzeile mit „--header“"},
        {{"-s", "tab", "-k", "2x", "l"}, "ist keine Nummer"},
        {{"-s", "tab", "-k", "2,3,2", "l"}, "jede Spalte nur einmal"},
        {{"-s", "tab", "-k", "2,02", "l"}, "jede Spalte nur einmal"},
        {{"-s", "tab", "--header", "-k", "Name, name ", "l"}, "jede Spalte nur einmal"},
        {{"-s", "tab", "-k", "2,,3", "l"}, "Spalten durch je ein Komma trennen"},
        {{"-s", "tab", "-k", "", "l"}, "Spalten durch je ein Komma trennen"},
        {{"-s", "tab", "--key=", "l"}, "Spalten durch je ein Komma trennen"},
        {{"l", "-s", "tab", "-k"}, "braucht Spalten, z. B. „2,3“"},
        {{"--undo", "-b", "l"}, "verträgt sich nur mit"},
        {{"--undo", "--header", "l"}, "verträgt sich nur mit"},
    };
    for (const Case& c : cases) {
        const Command command = ParseArguments(c.args);
        const std::string label = testing::PrintToString(c.args);
        EXPECT_EQ(command.kind, CommandKind::UsageError) << label;
        EXPECT_NE(command.error.find(c.errorPart), std::string::npos)
            << label << ": " << command.error;
    }
}

TEST(CliExitStatus, OneStatusPerOutcome)
{
    // Several outcomes share a status: 5 covers failures during reading, memory, count overflow, a
    // stopped run and most problems with the other lists. OtherIsList gets 64, the same status
    // used for refused arguments.
    const std::vector<std::pair<RunOutcome, int>> cases = {
        {RunOutcome::Written, 0},          {RunOutcome::FileMissing, 1},
        {RunOutcome::SeparatorMissing, 2}, {RunOutcome::BackupFailed, 3},
        {RunOutcome::WriteFailed, 4},      {RunOutcome::ReadFailed, 5},
        {RunOutcome::OutOfMemory, 5},      {RunOutcome::CountOverflow, 5},
        {RunOutcome::Stopped, 5},          {RunOutcome::ColumnMissing, 2},
        {RunOutcome::ColumnUnknown, 2},    {RunOutcome::OtherMissing, 1},
        {RunOutcome::OtherIsList, 64},     {RunOutcome::OtherIsBackup, 5},
        {RunOutcome::OtherNotFile, 5},     {RunOutcome::OtherUnreadable, 5},
        {RunOutcome::OtherNotText, 5},
    };
    for (const auto& [outcome, status] : cases) {
        // The cast makes a failure print the enumerator's number, since the enum has no printer
        // here.
        EXPECT_EQ(ExitStatusOf(outcome), status) << static_cast<int>(outcome);
    }
}

} // namespace
} // namespace lk::cli
