// listenkamm-cli --similar and --remove-lines as scripts run them: the groups
// written in the list's own encoding and line end under the rules of
// --removed, and the lines a person chose removed as a run with backup and
// undo.
#include "filter/lines/encoding.hpp"
#include "support/cli_process.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using lk::test::Launch;
using lk::test::Result;
using lk::test::RunCli;
using lk::test::TempDir;

// Runs the CLI in dir with these arguments; every other Launch field keeps its default.
Result Cli(const TempDir& dir, std::vector<std::string> args)
{
    Launch launch;
    launch.args = std::move(args);
    launch.cwd = dir.path();
    return RunCli(launch);
}

TEST(CliSimilar, WritesTheGroupsInTheListsEncodingAndLineEnd)
{
    struct Case
    {
        std::string label;
        std::vector<std::string> options;
        std::string list;
        std::string groups;
    };
    const std::string utf8 = "Meier, Hans\r\nOtto Schmidt\r\nHans Meier\r\nMeier, Hans\r\n"
                             "Otto Schmitt\r\nPaula Vogel";
    const std::vector<Case> cases = {
        {"UTF-8, CR LF, an exact duplicate left to the run",
         {},
         utf8,
         "Gruppe;Zeile;Methode;Inhalt\r\n1;1;Wörter;Meier, Hans\r\n1;3;Wörter;Hans Meier\r\n"
         "2;2;Klang;Otto Schmidt\r\n2;5;Klang;Otto Schmitt\r\n"},
        {"Windows-1252, LF",
         {},
         "M\xFCller Hans\nHans Mueller\nAnna Berg\n",
         "Gruppe;Zeile;Methode;Inhalt\n1;1;W\xF6rter;M\xFCller Hans\n1;2;W\xF6rter;Hans Mueller\n"},
        {"CR alone, key column by header name",
         {"-s", "semicolon", "--header", "-k", "Name"},
         "Nr;Name\r1;Bernhard Kurz\r2;Bernhard Kurt\r",
         "Gruppe;Zeile;Methode;Inhalt\r1;2;Tippfehler;1;Bernhard Kurz\r1;3;Tippfehler;2;Bernhard "
         "Kurt\r"},
        {"UTF-16 behind its mark",
         {},
         "\xFF\xFE" + lk::Utf8ToUtf16("Meier Hans\r\nHans Meier\r\n", lk::ListEncoding::Utf16Le),
         "\xFF\xFE" + lk::Utf8ToUtf16("Gruppe;Zeile;Methode;Inhalt\r\n1;1;Wörter;Meier Hans\r\n"
                                      "1;2;Wörter;Hans Meier\r\n",
                                      lk::ListEncoding::Utf16Le)},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string list = dir.write("liste.txt", c.list);
        std::vector<std::string> args = c.options;
        // The case's own options come first, then the output file and the list.
        args.insert(args.end(), {"--similar", "gruppen.csv", "liste.txt"});
        const Result result = Cli(dir, args);
        EXPECT_EQ(result.status, 0) << c.label << result.err;
        EXPECT_EQ(TempDir::read(dir.file("gruppen.csv")), c.groups) << c.label;
        // Writing the groups leaves the list as it was and makes no backup.
        EXPECT_EQ(TempDir::read(list), c.list) << c.label;
        EXPECT_FALSE(TempDir::exists(list + ".BAK")) << c.label;
        // The report on stdout speaks of similar entries.
        EXPECT_NE(result.out.find("ähnlicher Einträge"), std::string::npos) << c.label;
    }
}

TEST(CliSimilar, SaysSoWhenThereAreNoGroups)
{
    TempDir dir;
    // Exact repeats alone form no group; they are left to an ordinary run.
    dir.write("liste.txt", "Apfel\nBirne\nApfel\n");
    const Result result = Cli(dir, {"--similar", "gruppen.csv", "liste.txt"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "In der Datei \"liste.txt\" wurden keine ähnlichen Einträge gefunden.\n");
    // The file still gets its header line, ended with the list's LF.
    EXPECT_EQ(TempDir::read(dir.file("gruppen.csv")), "Gruppe;Zeile;Methode;Inhalt\n");
}

TEST(CliSimilar, RefusesWhatItMustNotWriteOrRead)
{
    struct Case
    {
        std::string label;
        std::vector<std::string> args;
        int status;
        std::string errPart;
    };
    // "no text" expects an empty errPart, which any stderr contains, so there only the status
    // counts. A 1K memory limit is too small, and with tab as separator "-k 3" names a column the
    // lines lack.
    const std::vector<Case> cases = {
        {"the list itself", {"--similar", "liste.txt", "liste.txt"}, 64, "Liste"},
        {"its backup", {"--similar", "liste.txt.BAK", "liste.txt"}, 64, "Sicherung"},
        {"a file there, no --force", {"--similar", "da.csv", "liste.txt"}, 64, "--force"},
        {"a folder", {"--similar", "ordner", "liste.txt"}, 64, "weder eine Datei"},
        {"with --dry-run", {"-n", "--similar", "neu.csv", "liste.txt"}, 64, "--dry-run"},
        {"no text", {"--similar", "neu.csv", "binär.dat"}, 5, ""},
        {"no list", {"--similar", "neu.csv", "fehlt.txt"}, 1, "nicht gefunden"},
        {"too large for the memory",
         {"--memory", "1K", "--similar", "neu.csv", "liste.txt"},
         5,
         "reicht für Listen bis etwa"},
        {"a key column the lines lack",
         {"-s", "tab", "-k", "3", "--similar", "neu.csv", "liste.txt"},
         2,
         "Spalte 3"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        // A 2000-character line, then a tab-separated line with two fields.
        const std::string list = dir.write("liste.txt", std::string(2000, 'a') + "\nHans\tMeier\n");
        dir.write("da.csv", "bleibt");
        // Six bytes including NUL bytes, written with an explicit length so the NULs are kept.
        dir.write("binär.dat", std::string("PK\0\0xx", 6));
        ASSERT_EQ(::mkdir(dir.file("ordner").c_str(), 0755), 0);
        const Result result = Cli(dir, c.args);
        EXPECT_EQ(result.status, c.status) << c.label << result.err;
        EXPECT_NE(result.err.find(c.errPart), std::string::npos) << c.label << result.err;
        // No case may create neu.csv or alter da.csv or the list.
        EXPECT_FALSE(TempDir::exists(dir.file("neu.csv"))) << c.label;
        EXPECT_EQ(TempDir::read(dir.file("da.csv")), "bleibt") << c.label;
        EXPECT_EQ(TempDir::read(list), std::string(2000, 'a') + "\nHans\tMeier\n") << c.label;
    }
    TempDir dir;
    dir.write("liste.txt", "Meier Hans\nHans Meier\n");
    dir.write("da.csv", "alt");
    // With --force the existing file is replaced.
    EXPECT_EQ(Cli(dir, {"--force", "--similar", "da.csv", "liste.txt"}).status, 0);
    EXPECT_NE(TempDir::read(dir.file("da.csv")), "alt");
    // /dev/null needs no --force.
    EXPECT_EQ(Cli(dir, {"--similar", "/dev/null", "liste.txt"}).status, 0);
}

TEST(CliRemoveLines, AppliesWhatThePersonKeptFromTheGroupsWithBackupAndUndo)
{
    TempDir dir;
    const std::string before = "Meier, Hans\r\nOtto Schmidt\r\n\r\nHans Meier\r\nOtto Schmitt\r\n";
    const std::string list = dir.write("liste.txt", before);
    ASSERT_EQ(Cli(dir, {"--similar", "gruppen.csv", "liste.txt"}).status, 0);
    // The person keeps line 1 and line 5, deleting their rows.
    dir.write("entfernen.csv", "Gruppe;Zeile;Methode;Inhalt\r\n1;4;Wörter;Hans Meier\r\n"
                               "2;2;Klang;Otto Schmidt\r\n");
    const Result result =
        Cli(dir, {"--remove-lines", "entfernen.csv", "--removed-numbers", "weg.csv", "liste.txt"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(TempDir::read(list), "Meier, Hans\r\n\r\nOtto Schmitt\r\n");
    EXPECT_EQ(TempDir::read(list + ".BAK"), before);
    // Their duplicate column is empty, and they are listed in line order, 2 before 4, though the
    // file named 4 first.
    EXPECT_EQ(TempDir::read(dir.file("weg.csv")),
              "Zeile;Doublette von Zeile;Inhalt\r\n2;;Otto Schmidt\r\n4;;Hans Meier\r\n");
    // --remove-lines left a backup and record that undo can swap back.
    EXPECT_EQ(Cli(dir, {"--undo", "liste.txt"}).status, 0);
    EXPECT_EQ(TempDir::read(list), before);

    // A plain file with one number per line is accepted as well as the groups format.
    dir.write("nummern.txt", "1\n");
    // With -n the list stays as it was.
    EXPECT_EQ(Cli(dir, {"-n", "--remove-lines", "nummern.txt", "liste.txt"}).status, 0);
    EXPECT_EQ(TempDir::read(list), before);
}

// The numbers hold only for the list they were taken from: read as the
// groups are written, each line checked against what they say it held, and
// refused, with nothing written, where they may name other lines.
TEST(CliRemoveLines, NumbersActOnlyOnTheListTheyWereTakenFrom)
{
    const std::string before = "Meier, Hans\r\nOtto Schmidt\r\nMaier;\"Hauptstr. 1\n2. OG\";5\r\n"
                               "Hans Meier\r\nOtto Schmitt\r\n";
    const std::string heading = "Gruppe;Zeile;Methode;Inhalt\r\n";
    struct Case
    {
        std::string label;
        std::string numbers; // beside the list as entfernen.csv
        bool insertFirst;    // another program puts a line at the top after the search
        int status;
        std::string after; // the list; nothing written when it is as before
        std::string part;  // of stdout when done, else of stderr
    };
    const Case cases[] = {
        {"the groups with the rows to keep deleted",
         heading + "1;4;Wörter;Hans Meier\r\n2;2;Klang;Otto Schmidt\r\n", false, 0,
         "Meier, Hans\r\nMaier;\"Hauptstr. 1\n2. OG\";5\r\nOtto Schmitt\r\n",
         "Aus der Datei \"liste.txt\" wurden 2 ausgewählte Zeilen entfernt."},
        {"a quoted field's line break is no record's end",
         heading + "1;3;Tippfehler;Maier;\"Hauptstr. 1\n2. OG\";5\r\n", false, 0,
         "Meier, Hans\r\nOtto Schmidt\r\nHans Meier\r\nOtto Schmitt\r\n",
         "wurde 1 ausgewählte Zeile entfernt."},
        {"the heading deleted", "1;4;Wörter;Hans Meier\r\n2;2;Klang;Otto Schmidt\r\n", false, 64,
         before,
         "Zeile 1: „1;4;Wörter;Hans Meier“ ist weder eine Zeilennummer noch eine Kopfzeile"},
        {"two numbers on a line", "4\n1,2\n", false, 64, before,
         "Zeile 2: „1,2“ ist keine Zeilennummer"},
        {"a number and more", "4\n2;junk\n", false, 64, before,
         "Zeile 2: „2;junk“ ist keine Zeilennummer"},
        {"a line that holds another entry", heading + "1;4;Wörter;Hans Maier\r\n", false, 5, before,
         "Zeile 4 der Datei \"liste.txt\" lautet nicht mehr \"Hans Maier\" wie beim Auswählen, "
         "sondern \"Hans Meier\""},
        {"a line put at the top since the search",
         heading + "1;4;Wörter;Hans Meier\r\n2;2;Klang;Otto Schmidt\r\n", true, 5,
         "Neu\r\n" + before,
         "Zeile 2 der Datei \"liste.txt\" lautet nicht mehr \"Otto Schmidt\" wie beim Auswählen, "
         "sondern \"Meier, Hans\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const std::string list = dir.write("liste.txt", before);
        // The groups are written first, as in real use, though the numbers file below is written
        // by hand.
        ASSERT_EQ(Cli(dir, {"--similar", "gruppen.csv", "liste.txt"}).status, 0);
        dir.write("entfernen.csv", c.numbers);
        if (c.insertFirst) {
            // Another program, as such programs do: a new file under the old name.
            const std::string script =
                "{ printf 'Neu\\r\\n'; cat liste.txt; } > neu && mv neu liste.txt";
            // The new file replaces the list through a rename, so the CLI finds other content
            // under the same name.
            ASSERT_EQ(std::system(("cd '" + dir.path() + "' && " + script).c_str()), 0);
        }
        const Result result = Cli(dir, {"--remove-lines", "entfernen.csv", "liste.txt"});
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_EQ(TempDir::read(list), c.after);
        // A backup exists only where the lines were removed.
        EXPECT_EQ(TempDir::exists(list + ".BAK"), c.status == 0);
        const std::string& said = c.status == 0 ? result.out : result.err;
        EXPECT_NE(said.find(c.part), std::string::npos) << said;
        // Removing chosen lines is never reported in terms of duplicates, whether it succeeds or
        // not.
        EXPECT_EQ(said.find("Doubletten"), std::string::npos) << said;
    }
}

TEST(CliRemoveLines, BadNumbersChangeNothing)
{
    struct Case
    {
        std::string numbers;
        std::string errPart;
    };
    // The list below has five lines, the third empty. 0 and 6 lie outside them, "zwei" is no
    // number, and a file holding only a line end names no line.
    const Case cases[] = {
        {"2\n0\n", "Zeile 0 gibt es nicht"},
        {"2\nzwei\n", "„zwei“ ist keine Zeilennummer"},
        {"2\n6\n", "Zeile 6 soll entfernt werden, aber die Datei \"liste.txt\" hat nur 5 Zeilen"},
        {"\n", "nennt keine Zeile"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string list = dir.write("liste.txt", "a\nb\n\nc\nd\n");
        dir.write("nummern.txt", c.numbers);
        const Result result = Cli(dir, {"--remove-lines", "nummern.txt", "liste.txt"});
        EXPECT_EQ(result.status, 64) << c.numbers;
        EXPECT_NE(result.err.find(c.errPart), std::string::npos) << result.err;
        // The list stays as it was and no backup is made.
        EXPECT_EQ(TempDir::read(list), "a\nb\n\nc\nd\n");
        EXPECT_FALSE(TempDir::exists(list + ".BAK"));
    }
    TempDir dir;
    dir.write("liste.txt", "a\n");
    // A numbers file that is missing is refused with 64.
    EXPECT_EQ(Cli(dir, {"--remove-lines", "fehlt.txt", "liste.txt"}).status, 64);
    dir.write("nummern.txt", "1\n");
    // A separator option together with --remove-lines is refused too.
    EXPECT_EQ(Cli(dir, {"-s", "tab", "--remove-lines", "nummern.txt", "liste.txt"}).status, 64);
}

} // namespace
