// --counts: how often each repeated key occurs, written by the built
// listenkamm-cli as the numbered removed lines are, and never over the list.
#include "cli/options.hpp"
#include "faults/process.hpp"
#include "support/reference_filter.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lk::faults {
namespace {

using namespace std::string_literals;
using test::TempDir;

// Heading row that opens every counts file, followed by the list's own line end; for a UTF-16 list
// the heading is written in UTF-16 as well.
const std::string kHeading = "Anzahl;Zeile;Inhalt";

// UTF-16 LE behind its mark, from text that is ASCII or Latin-1 (as UTF-8).
std::string Utf16Le(const std::u16string& text)
{
    // Starts with the little-endian byte order mark FF FE. Each 16-bit unit is then written low
    // byte first, so 'M' (0x004D) becomes 4D 00 and 'ü' (0x00FC) becomes FC 00.
    std::string bytes = "\xFF\xFE";
    for (const char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

// The counts file the reference model expects for an 8-bit list.
std::string ReferenceCounts(const std::string& list, const std::vector<std::string>& options,
                            const std::string& lineEnd)
{
    // Adds the list name so the options form a complete run. Without a file, ParseArguments would
    // return a usage error ("keine DATEI") instead of a Run.
    std::vector<std::string> args = options;
    args.push_back("liste.txt");
    const cli::Command command = cli::ParseArguments(args);
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
    // string. A bad parse shows the parser's error text and still yields a heading-only result.
    EXPECT_EQ(command.kind, cli::CommandKind::Run) << command.error;
    std::string expected = kHeading + lineEnd;
    for (const auto& count :
         test::ReferenceFilter(list, cli::FilterOptionsOf(command.options)).counts) {
        expected += std::to_string(count.count) + ";" + std::to_string(count.line) + ";" +
                    count.bytes + lineEnd;
    }
    return expected;
}

// Runs the built program on a temporary list with --counts and compares the written file with a
// fixed expectation. Where lineEnd is set, it also checks that the reference model agrees. It then
// checks that a real run left a .BAK copy of the list, or that a dry run changed nothing.
TEST(CliCounts, EveryRepeatedKeyMostFrequentFirstInTheListsOwnForm)
{
    struct Case
    {
        const char* label;
        std::vector<std::string> options;
        std::string list;
        std::string counts;  // the file --counts writes
        std::string lineEnd; // for the reference model; empty: not asked (UTF-16)
        bool dryRun = false;
    };
    const Case cases[] = {
        {"CSV with a header: line numbers count it, ties go by line",
         {"-s", "semicolon", "--header", "-k", "E-Mail"},
         "Name;E-Mail\r\nAnna;a@x.de\r\nZoe;z@x.de\r\nBert;b@x.de\r\nAnna B.;a@x.de\r\n"
         "Bert;B@X.DE\r\nZoe Z.;z@x.de\r\nAnna;a@x.de\r\nCarl;c@x.de\r\n",
         kHeading + "\r\n3;2;Anna;a@x.de\r\n2;3;Zoe;z@x.de\r\n2;4;Bert;b@x.de\r\n",
         "\r\n"},
        {"UTF-16: written back as UTF-16 behind the mark",
         {},
         Utf16Le(u"M\u00FCller\r\nKiwi\r\nm\u00FCller\r\nM\u00DCLLER"),
         Utf16Le(u"Anzahl;Zeile;Inhalt\r\n3;1;M\u00FCller\r\n"),
         ""},
        {"Windows-1252 with CR LF: the line's own bytes",
         {},
         "Stra\xDF"
         "e\r\nSTRA\xDF"
         "E\r\nM\xFCller\r\nm\xFCller\r\nm\xDCller\r\n",
         kHeading + "\r\n3;3;M\xFCller\r\n2;1;Stra\xDF" + "e\r\n",
         "\r\n"},
        {"CR alone ends the lines", {}, "Apfel\rBirne\rapfel\r", kHeading + "\r2;1;Apfel\r", "\r"},
        {"no key repeats: the heading alone, with the list's line end",
         {},
         "a\nb\n\n",
         kHeading + "\n",
         "\n"},
        {"a dry run writes them too, and nothing else",
         {"-n", "-b"},
         "Kiwi \r\n Kiwi\r\nApfel\r\n",
         kHeading + "\r\n2;1;Kiwi \r\n",
         "\r\n",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh directory per case, so no output or backup from an earlier case can be read
        // back.
        TempDir dir;
        dir.write("liste.txt", c.list);
        // The case options come first, and --counts, its file and the list name are appended after
        // them.
        Launch launch{c.options, dir.path()};
        for (const char* arg : {"--counts", "anzahl.csv", "liste.txt"}) {
            launch.args.push_back(arg);
        }
        const Result r = RunCli(launch);
        // ASSERT inside the loop ends the whole test on the first nonzero status, so later cases
        // are not run after a failed launch.
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(TempDir::read(dir.file("anzahl.csv")), c.counts);
        if (!c.lineEnd.empty()) {
            EXPECT_EQ(ReferenceCounts(c.list, c.options, c.lineEnd), c.counts);
        }
        // A dry run must leave the list byte for byte and create only the counts file, with no
        // backup beside it.
        if (c.dryRun) {
            EXPECT_EQ(TempDir::read(dir.file("liste.txt")), c.list);
            EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"anzahl.csv", "liste.txt"}));
        } else {
            EXPECT_EQ(TempDir::read(dir.file("liste.txt.BAK")), c.list);
        }
    }
}

TEST(CliCounts, NeverOverTheListOrItsBackup)
{
    // Each target names the list or its backup in a different way: directly, as the backup name,
    // through a symlink, through a hard link, and through a detour into a subdirectory. All must
    // be refused even with --force.
    for (const char* target : {"liste.txt", "liste.txt.BAK", "zeiger.txt", "anderer-name.txt",
                               "ordner/../liste.txt.BAK"}) {
        SCOPED_TRACE(target);
        TempDir dir;
        const std::string list = "a\r\nA\r\n";
        dir.write("liste.txt", list);
        // The hard link is the same file under an unrelated name, so this case cannot be refused
        // by comparing names alone.
        ASSERT_EQ(::link(dir.file("liste.txt").c_str(), dir.file("anderer-name.txt").c_str()), 0);
        ASSERT_EQ(::symlink("liste.txt", dir.file("zeiger.txt").c_str()), 0);
        // The directory must exist so that "ordner/../liste.txt.BAK" has a real path to resolve,
        // even though the backup itself does not exist yet.
        ASSERT_EQ(::mkdir(dir.file("ordner").c_str(), 0755), 0);
        const Result r = RunCli({{"--force", "--counts", target, "liste.txt"}, dir.path()});
        // Refusal uses status 64, the same status the parser tests see for rejected arguments.
        EXPECT_EQ(r.status, 64);
        EXPECT_TRUE(r.err.starts_with("listenkamm-cli: die Häufigkeiten können nicht in die "
                                      "Liste oder ihre Sicherung geschrieben werden: "))
            << r.err;
        EXPECT_EQ(TempDir::read(dir.file("liste.txt")), list);
        // No backup exists afterwards, which shows the target is refused before the list is
        // touched.
        EXPECT_FALSE(TempDir::exists(dir.file("liste.txt.BAK")));
    }
}

// The counts and the removed lines go together or not at all; one name for
// both is refused before anything is done.
TEST(CliCounts, WithTheRemovedLinesAllOrNothing)
{
    // APFEL repeats Apfel case-insensitively, so the removed line is "APFEL" and the counts row is
    // "2;1;Apfel".
    const std::string list = "Apfel\r\nBirne\r\nAPFEL\r\n";
    struct Case
    {
        const char* label;
        std::vector<std::string> options;
        int status;
        std::string errStart;
        std::vector<std::string> entries; // of the folder after
    };
    // /dev/full fails every write with "no space left on device". This makes either output fail
    // after the run has started. The expected folder then holds only the list: any already written
    // output and the backup are gone.
    const Case cases[] = {
        {"both written",
         {"--removed", "weg.txt", "--counts", "anzahl.csv"},
         0,
         "",
         {"anzahl.csv", "liste.txt", "liste.txt.BAK", "weg.txt"}},
        {"the counts fail: the removed lines are taken back",
         {"--removed", "weg.txt", "--counts", "/dev/full"},
         5,
         "Fehler:\n\nDie Häufigkeiten der Datei \"liste.txt\" konnten nicht in die Datei "
         "\"/dev/full\" geschrieben werden (",
         {"liste.txt"}},
        {"the removed lines fail: no counts either",
         {"--counts", "anzahl.csv", "--removed-numbers", "/dev/full"},
         5,
         "Fehler:\n\nDie entfernten Zeilen der Datei \"liste.txt\"",
         {"liste.txt"}},
        {"one file named twice",
         {"--removed", "weg.txt", "--counts", "./weg.txt"},
         64,
         "listenkamm-cli: --removed und --counts nennen dieselbe Datei: ./weg.txt",
         {"liste.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        dir.write("liste.txt", list);
        Launch launch{c.options, dir.path()};
        launch.args.push_back("liste.txt");
        const Result r = RunCli(launch);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_TRUE(r.err.starts_with(c.errStart)) << r.err;
        // Compares the whole folder listing, so a stray output file or a leftover .BAK fails the
        // case.
        EXPECT_EQ(Entries(dir.path()), c.entries);
        if (c.status == 0) {
            EXPECT_EQ(TempDir::read(dir.file("weg.txt")), "APFEL\r\n");
            EXPECT_EQ(TempDir::read(dir.file("anzahl.csv")), kHeading + "\r\n2;1;Apfel\r\n");
        } else {
            // On any failure the list keeps its original bytes.
            EXPECT_EQ(TempDir::read(dir.file("liste.txt")), list);
        }
    }
}

// Parser-only checks: --counts needs a non-empty value, whether it is given as a separate argument
// or after "=". --counts is also rejected together with --undo.
TEST(CliCounts, NeedsAFileNameAndNoUndo)
{
    const struct
    {
        std::vector<std::string> args;
        std::string errorPart;
    } cases[] = {
        {{"liste.txt", "--counts"}, "„--counts“ braucht einen Dateinamen"},
        {{"--counts=", "liste.txt"}, "„--counts“ braucht einen Dateinamen"},
        {{"--undo", "--counts", "a.csv", "liste.txt"}, "„--undo“ verträgt sich nur mit"},
    };
    for (const auto& c : cases) {
        const cli::Command command = cli::ParseArguments(c.args);
        EXPECT_EQ(command.kind, cli::CommandKind::UsageError) << testing::PrintToString(c.args);
        EXPECT_NE(command.error.find(c.errorPart), std::string::npos) << command.error;
    }
}

} // namespace
} // namespace lk::faults
