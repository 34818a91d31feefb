// Runs the built listenkamm-cli as a separate process, the way scripts use it.
#include "kobaltsammlung/version.hpp"
#include "support/cli_process.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using lk::test::TempDir;

using lk::test::kNobody;
using lk::test::Launch;
using lk::test::Result;
using lk::test::RunCli;

// Builds the stdout text expected after a run that removed something. It names the path exactly as
// passed, then the remaining entries and the removed duplicates.
std::string DoneMessage(const std::string& path, int entries, int duplicates)
{
    return "Fertig: Die Datei \"" + path +
           "\" wurde komplett gefiltert.\n\nAktueller Status: " + std::to_string(entries) +
           " Einträge insgesamt, " + std::to_string(duplicates) +
           " Doubletten gefunden und entfernt.\n";
}

// Builds the stdout text expected when nothing was removed. It differs from DoneMessage in stating
// that the file was left unchanged.
std::string UnchangedMessage(const std::string& path, int entries)
{
    return "Fertig: Die Datei \"" + path + "\" wurde komplett gefiltert.\n\nEs gab nichts zu " +
           "entfernen: " + std::to_string(entries) +
           " Einträge, keine Doubletten, keine leeren Zeilen. Die Datei wurde nicht verändert.\n";
}

TEST(CliBinary, FiltersFixturesByteForByte)
{
    // One fixture run: the options placed before the file name, the file's bytes before and after,
    // the counts the message must show, and the exact stderr text.
    struct Case
    {
        std::string label;
        std::vector<std::string> options;
        std::string input;
        std::string output;
        int entries;
        int duplicates;
        std::string err = {}; // not a terminal: no progress line, only notes
    };
    // The first spelling of each entry is kept in its first position. For example,
    // "Apfel\r\nBirne\r\n\r\nAPFEL\r\nbirne\r\nKiwi" keeps 3 entries, drops 2 duplicates and 1
    // empty line, and gains a CR LF after "Kiwi". In the mixed case only CR LF ends a line, so
    // "b\nc" is one entry.
    std::vector<Case> cases = {
        {"CR LF, case ignored",
         {},
         "Apfel\r\nBirne\r\n\r\nAPFEL\r\nbirne\r\nKiwi",
         "Apfel\r\nBirne\r\nKiwi\r\n",
         3,
         2,
         "Dazu wurde 1 leere Zeile entfernt.\n"},
        {"LF only", {}, "b\na\nB\n\na\n", "b\na\n", 2, 2, "Dazu wurde 1 leere Zeile entfernt.\n"},
        {"mixed: cut at CR LF only",
         {},
         "a\r\nb\nc\r\nA\r\nb\nc\r\nb\r\n",
         "a\r\nb\nc\r\nb\r\n",
         3,
         2,
         "Hinweis: Die Zeilen der Datei enden mit CR LF, doch 2-mal steht ein LF allein, zuerst in "
         "Zeile 2. Ein LF allein beendet keine Zeile: Was davor und danach steht, wurde als eine "
         "Zeile verglichen.\n"},
        {"no line end at all", {}, "eine Zeile", "eine Zeile\r\n", 1, 0},
        {"empty file", {}, "", "", 0, 0},
        {"only empty lines", {}, "\r\n\r\n", "", 0, 0, "Dazu wurden 2 leere Zeilen entfernt.\n"},
        {"case, -c",
         {"-c"},
         "Apfel\r\nAPFEL\r\napfel\r\nApfel\r\n",
         "Apfel\r\nAPFEL\r\napfel\r\n",
         3,
         1},
        {"case, --case-sensitive",
         {"--case-sensitive"},
         "Müller\r\nMÜLLER\r\nMüller\r\n",
         "Müller\r\nMÜLLER\r\n",
         2,
         1},
        {"case ignored, umlauts", {}, "Müller\r\nMÜLLER\r\nmüller\r\n", "Müller\r\n", 1, 2},
        {"blanks are not empty", {}, "a\r\na \r\n \r\na\r\n", "a\r\na \r\n \r\n", 3, 1},
    };
    // Each spelling of the separator option maps to the character used to build the fixture below.
    // The spellings cover short and long forms, the value attached or given apart, and English or
    // German names in any case.
    const std::vector<std::pair<std::vector<std::string>, char>> separators = {
        {{"-s", "tab"}, '\t'},
        {{"--separator", "KOMMA"}, ','},
        {{"--separator=Semicolon"}, ';'},
        {{"-s", "doppelpunkt"}, ':'},
        {{"-sSpace"}, ' '},
        {{"-s", "Leerzeichen"}, ' '},
    };
    for (const auto& [options, sep] : separators) {
        const std::string s(1, sep);
        // Only the text before the first separator is compared. "K1" repeats "k1" when case is
        // ignored. A line that starts with the separator has an empty key and still counts as an
        // entry, so the second such line is the other duplicate. "k3" followed by a bare separator
        // is kept, giving 4 entries.
        cases.push_back(
            {"separator " + testing::PrintToString(options), options,
             "k1" + s + "x\r\nk2" + s + "y" + s + "z\r\nK1" + s + "z\r\n\r\n" + s + "leer\r\nk3" +
                 s + "\r\n" + s + "auch leer\r\n",
             "k1" + s + "x\r\nk2" + s + "y" + s + "z\r\n" + s + "leer\r\nk3" + s + "\r\n", 4, 2,
             "Dazu wurde 1 leere Zeile entfernt.\n"});
    }
    // With -c the key keeps its case. "K1" is then its own entry and only the second "k1" goes.
    cases.push_back({"separator, -c",
                     {"-c", "-s", "comma"},
                     "k1,x\r\nK1,y\r\nk1,z\r\n",
                     "k1,x\r\nK1,y\r\n",
                     2,
                     1});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        dir.write("liste.txt", c.input);
        Launch launch;
        launch.cwd = dir.path();
        // The file name goes last, relative to the working directory, so every message must show
        // it exactly as given.
        launch.args = c.options;
        launch.args.push_back("liste.txt");
        const Result result = RunCli(launch);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, c.err);
        // A list with nothing to remove stays as it is, without a backup.
        if (c.duplicates == 0 && c.err.find("leere") == std::string::npos) {
            // Reached only with no duplicates and no note about removed empty lines. The "only
            // empty lines" case has no duplicates, yet it removed lines, so it takes the written
            // path below, with a backup. In this branch c.output is not checked.
            EXPECT_EQ(result.out, UnchangedMessage("liste.txt", c.entries));
            EXPECT_EQ(TempDir::read(dir.file("liste.txt")), c.input);
            EXPECT_EQ(dir.entryCount(), 1u);
            continue;
        }
        EXPECT_EQ(result.out, DoneMessage("liste.txt", c.entries, c.duplicates));
        EXPECT_EQ(TempDir::read(dir.file("liste.txt")), c.output);
        // The backup holds the unfiltered bytes and is the only other entry beside the list.
        EXPECT_EQ(TempDir::read(dir.file("liste.txt.BAK")), c.input);
        EXPECT_EQ(dir.entryCount(), 2u);
    }
}

TEST(CliBinary, MessagesNameTheFileAsGiven)
{
    TempDir dir;
    ::mkdir(dir.file("unter").c_str(), 0755);
    dir.write("-liste.txt", "x\r\nx\r\n");
    // alt.txt has one entry and already has an older backup. The run must find nothing to remove
    // and leave that backup as it is.
    dir.write("alt.txt.BAK", "ältere Sicherung");
    dir.write("alt.txt", "y\r\n");

    Launch launch;
    launch.cwd = dir.path();
    // "--" ends the options, so the leading dash of "-liste.txt" is not read as an option.
    launch.args = {"--", "-liste.txt"};
    Result result = RunCli(launch);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, DoneMessage("-liste.txt", 1, 1));
    EXPECT_EQ(TempDir::read(dir.file("-liste.txt.BAK")), "x\r\nx\r\n");

    // The path detours through a subfolder, and --quiet comes after the file name. The message
    // must repeat the path verbatim, not normalised.
    launch.args = {"./unter/../alt.txt", "--quiet"};
    result = RunCli(launch);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, UnchangedMessage("./unter/../alt.txt", 1));
    // Nothing to remove: the older backup stays.
    EXPECT_EQ(TempDir::read(dir.file("alt.txt.BAK")), "ältere Sicherung");

    // From the root directory, the absolute path is passed and echoed back unchanged.
    launch.cwd = "/";
    launch.args = {dir.file("alt.txt")};
    result = RunCli(launch);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, UnchangedMessage(dir.file("alt.txt"), 1));
}

// A second run finds nothing to remove: the original stays in the backup,
// and an undo still brings it back.
TEST(CliBinary, ASecondRunKeepsTheOriginalInTheBackup)
{
    TempDir dir;
    const std::string list = dir.write("t.txt", "a\nb\na\n");
    Launch launch;
    launch.cwd = dir.path();
    launch.args = {"t.txt"};
    ASSERT_EQ(RunCli(launch).status, 0);
    // The first run left "a\nb\n" and put the original into t.txt.BAK. The second run finds 2
    // entries and nothing to remove, so it must not overwrite that backup.
    const Result second = RunCli(launch);
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.out, UnchangedMessage("t.txt", 2));
    EXPECT_EQ(TempDir::read(list), "a\nb\n");
    EXPECT_EQ(TempDir::read(list + ".BAK"), "a\nb\na\n");
    // --undo takes the list back from the backup written by the first run.
    launch.args = {"--undo", "t.txt"};
    EXPECT_EQ(RunCli(launch).status, 0);
    EXPECT_EQ(TempDir::read(list), "a\nb\na\n");
}

// The text of the window, and why: a folder, a pipe or a device is no list.
TEST(CliBinary, FileMissingIsStatusOneAndSaysWhy)
{
    TempDir dir;
    // Fixtures for each refusal: a hidden file that has duplicates, a FIFO, a symlink to a folder,
    // and a symlink whose target does not exist.
    dir.write(".versteckt", "a\r\na\r\n");
    ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("ordner", dir.file("verweis").c_str()), 0);
    ASSERT_EQ(::mkdir(dir.file("ordner").c_str(), 0700), 0);
    ASSERT_EQ(::symlink("nirgends", dir.file("ins-leere").c_str()), 0);
    struct Case
    {
        std::string name;
        std::string reason;
    };
    // A missing parent folder gives the same reason as a missing file. A path running through a
    // regular file reports that part of the path is not a folder.
    for (const Case& c : {Case{"fehlt.txt", "Datei oder Ordner nicht vorhanden"},
                          Case{".versteckt", "versteckte Datei"}, Case{".", "ist ein Ordner"},
                          Case{"ordner", "ist ein Ordner"}, Case{"verweis", "ist ein Ordner"},
                          Case{"pipe", "ist eine Pipe (FIFO)"}, Case{"/dev/null", "ist ein Gerät"},
                          Case{"ins-leere", "symbolische Verknüpfung ohne Ziel"},
                          Case{"fehlt/liste.txt", "Datei oder Ordner nicht vorhanden"},
                          Case{".versteckt/liste.txt", "ein Teil des Pfades ist kein Ordner"}}) {
        SCOPED_TRACE(c.name);
        Launch launch;
        launch.cwd = dir.path();
        launch.args = {c.name};
        const Result result = RunCli(launch);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        // Every case gives status 1, nothing on stdout, and one line with the reason in
        // parentheses.
        EXPECT_EQ(result.err, "Datei nicht gefunden! (" + c.reason + ")\n");
    }
    // The hidden file keeps its duplicates, and the folder still holds exactly the five fixtures,
    // so no case created a backup.
    EXPECT_EQ(TempDir::read(dir.file(".versteckt")), "a\r\na\r\n");
    EXPECT_EQ(dir.entryCount(), 5u);
}

// A folder that cannot be entered: only another user can be refused that.
TEST(CliBinary, AFolderThatCannotBeEnteredIsNamedAsTheReason)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to refuse a folder to another user";
    }
    TempDir dir;
    // With the temporary folder opened to others, the unprivileged child can reach "zu". The 0700
    // mode on "zu" then refuses it.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir.file("zu").c_str(), 0700), 0);
    dir.write("zu/liste.txt", "a\r\n");
    Launch launch;
    launch.cwd = dir.path();
    launch.args = {"zu/liste.txt"};
    launch.unprivileged = true;
    const Result result = RunCli(launch);
    // A folder that refuses access is reported like a missing file: status 1 with the reason
    // "Zugriff verweigert".
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Datei nicht gefunden! (Zugriff verweigert)\n");
}

TEST(CliBinary, MissingSeparatorIsStatusTwoAndWritesNothing)
{
    struct Case
    {
        std::vector<std::string> options;
        std::string input;
        std::string name;
        std::string line; // the first line without the separator, and its start
        std::string start;
    };
    // This line is longer than the quoted start allows, so the message cuts it after "Haupt" and
    // adds an ellipsis.
    const std::string longLine = "Müller-Lüdenscheidt GmbH & Co. KG, Hauptstraße 1, Köln";
    for (const Case& c :
         {Case{{"-s", "semicolon"}, "k1;x\r\nk2\r\nk1;y\r\n", "Semikolon", "2", "k2"},
          Case{{"--separator=SEMIKOLON"}, "k1;x\r\nk1;y\r\nk2\r\n", "Semikolon", "3", "k2"},
          Case{{"-c", "-s", "colon"}, "k1:x\r\n\r\nk2\r\n", "Doppelpunkt", "3", "k2"},
          Case{{"-s", "tab"}, "a b\r\n", "Tabulator", "1", "a b"},
          Case{{"-s", "semicolon"}, "a;1\nb\tc\n", "Semikolon", "2", "b c"},
          Case{{"-s", "tab"},
               "x\ty\r\n" + longLine + "\r\n",
               "Tabulator",
               "2",
               "Müller-Lüdenscheidt GmbH & Co. KG, Haupt…"},
          Case{{"-s", "tab"}, "M\xfcller\r\n", "Tabulator", "1", "Müller"}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("liste.txt", c.input);
        Launch launch;
        launch.cwd = dir.path();
        launch.args = c.options;
        launch.args.push_back("liste.txt");
        const Result result = RunCli(launch);
        // Status 2, nothing printed on stdout, and the list is left as it was with no backup
        // beside it.
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err,
                  "Warnung:\n\nSie haben als Tabellentyp mehrspaltig angegeben. Aber in Zeile " +
                      c.line + " der angegebenen Tabelle (\"" + c.start +
                      "\") wurde das vereinbarte Spaltentrennzeichen \"" + c.name +
                      "\" nicht gefunden.\n\nDie Verarbeitung wird daher abgebrochen, um Ihnen "
                      "Gelegenheit zur Überprüfung zu geben.\n");
        EXPECT_EQ(TempDir::read(dir.file("liste.txt")), c.input);
        EXPECT_EQ(dir.entryCount(), 1u);
    }
}

TEST(CliBinary, KeyColumnsFromTheHeaderWithBlanksIgnored)
{
    TempDir dir;
    const std::string list = "Name;Mail\r\nAnna;\" a@b \"\r\n \r\nBert;a@b\r\nCarl;c@d\r\n";
    dir.write("liste.csv", list);
    Launch launch;
    launch.cwd = dir.path();
    launch.args = {"-s", "semicolon",         "--header", "-k",       "mail",
                   "-b", "--removed-numbers", "weg.csv",  "liste.csv"};
    const Result result = RunCli(launch);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(TempDir::read(dir.file("liste.csv")), "Name;Mail\r\nAnna;\" a@b \"\r\nCarl;c@d\r\n");
    EXPECT_EQ(TempDir::read(dir.file("weg.csv")),
              "Zeile;Doublette von Zeile;Inhalt\r\n3;; \r\n4;2;Bert;a@b\r\n");
    // Anna and Carl remain, so 2 entries; the header line is not counted.
    EXPECT_NE(result.out.find("2 Einträge insgesamt, 1 Doubletten"), std::string::npos)
        << result.out;
}

TEST(CliBinary, AMissingKeyColumnIsStatusTwoAndWritesNothing)
{
    struct Case
    {
        std::vector<std::string> options;
        std::string input;
        std::string err;
    };
    // A quoted field may hold the separator, so "\"x;y\";z" has only two columns and key column 3
    // is missing. With --header, a key name the header lacks is reported together with the
    // header's names, their quotes stripped.
    for (const Case& c :
         {Case{{"-s", "semicolon", "-k", "1,3"},
               "a;b;c\r\n\"x;y\";z\r\n",
               "Warnung:\n\nAls Schlüssel ist Spalte 3 angegeben. Aber Zeile 2 der angegebenen "
               "Tabelle (\"\"x;y\";z\") hat weniger Spalten.\n\nDie Verarbeitung wird daher "
               "abgebrochen, um Ihnen Gelegenheit zur Überprüfung zu geben.\n"},
          Case{{"-s", "semicolon", "--header", "-k", "Ort,PLZ"},
               "Name;\"Ort\"\r\na;b\r\n",
               "Fehler:\n\nDie Kopfzeile der Datei \"liste.csv\" hat keine Spalte \"PLZ\". Ihre "
               "Spalten heißen: \"Name\", \"Ort\".\n\nEs wurde nichts verändert.\n"}}) {
        SCOPED_TRACE(c.err);
        TempDir dir;
        dir.write("liste.csv", c.input);
        Launch launch;
        launch.cwd = dir.path();
        launch.args = c.options;
        launch.args.push_back("liste.csv");
        const Result result = RunCli(launch);
        // Status 2, nothing printed, the list unchanged and no backup made.
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(TempDir::read(dir.file("liste.csv")), c.input);
        EXPECT_EQ(dir.entryCount(), 1u);
    }
}

TEST(CliBinary, OtherListsRemoveTheirEntriesAndAreNamedInTheNumberedRemovedLines)
{
    TempDir dir;
    dir.write("liste.csv", "Name;Mail\r\nAnna;a@b\r\nBert;b@c\r\nCarl;c@d\r\nBert;b@c\r\n");
    // Its own header, its own order of columns, its own line end.
    dir.write("sperrliste.csv", "Mail;Name\nx@y;Xaver\nc@d;Carla\n");
    Launch launch;
    launch.cwd = dir.path();
    // -x names another list whose entries are removed from this one. The key "Mail" is looked up
    // by header name in each list.
    launch.args = {"-s", "semicolon",      "--header",          "-k",      "Mail",
                   "-x", "sperrliste.csv", "--removed-numbers", "weg.csv", "liste.csv"};
    const Result result = RunCli(launch);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(TempDir::read(dir.file("liste.csv")), "Name;Mail\r\nAnna;a@b\r\nBert;b@c\r\n");
    EXPECT_EQ(TempDir::read(dir.file("sperrliste.csv")), "Mail;Name\nx@y;Xaver\nc@d;Carla\n");
    EXPECT_EQ(
        TempDir::read(dir.file("weg.csv")),
        "Zeile;Doublette von Zeile;Inhalt\r\n4;sperrliste.csv:3;Carl;c@d\r\n5;3;Bert;b@c\r\n");
    // The line found in another list is counted apart from the duplicates: 2 entries, 1 duplicate,
    // and 1 line from the other list.
    EXPECT_NE(result.out.find("2 Einträge insgesamt, 1 Doubletten gefunden und entfernt. 1 Zeile "
                              "stand in einer anderen Liste.\n"),
              std::string::npos)
        << result.out;
}

TEST(CliBinary, OtherListsThatCannotBeTakenGiveTheirStatusAndWriteNothing)
{
    struct Case
    {
        std::string other;
        int status;
        std::string says;
    };
    // Each unusable other list has its own status. A missing file gives 1. The list itself, even
    // given as "./liste.csv", gives 64. Its backup or a folder gives 5. A list lacking the
    // separator gives 2.
    for (const Case& c :
         {Case{"fehlt.csv", 1,
               "\"fehlt.csv\", deren Einträge entfernt werden "
               "sollen, wurde nicht gefunden"},
          Case{"liste.csv", 64, "\"liste.csv\" ist die Liste \"liste.csv\" selbst"},
          Case{"./liste.csv", 64, "ist die Liste"},
          Case{"liste.csv.BAK", 5, "ist die Sicherungskopie"}, Case{".", 5, "(ist ein Ordner)"},
          Case{"ohne.csv", 2, "Zeile 2 der Liste \"ohne.csv\""}}) {
        SCOPED_TRACE(c.other);
        TempDir dir;
        dir.write("liste.csv", "a;1\r\nb;2\r\n");
        dir.write("liste.csv.BAK", "alt\r\n");
        dir.write("ohne.csv", "a;1\r\nkein Trennzeichen\r\n");
        Launch launch;
        launch.cwd = dir.path();
        launch.args = {"-s", "semicolon", "-x", c.other, "liste.csv"};
        const Result result = RunCli(launch);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        // Neither the list nor its older backup changes, so every refusal happens before anything
        // is written.
        EXPECT_EQ(TempDir::read(dir.file("liste.csv")), "a;1\r\nb;2\r\n");
        EXPECT_EQ(TempDir::read(dir.file("liste.csv.BAK")), "alt\r\n");
    }
}

TEST(CliBinary, BackupFailureIsStatusThreeAndLeavesTheListAlone)
{
    TempDir dir;
    dir.write("liste.txt", "a\r\na\r\n");
    // A folder under the backup name: the list cannot be renamed onto it.
    ASSERT_EQ(::mkdir(dir.file("liste.txt.BAK").c_str(), 0755), 0);
    Launch launch;
    launch.cwd = dir.path();
    launch.args = {"liste.txt"};
    const Result result = RunCli(launch);
    // Status 3 with nothing on stdout. The reason comes from the folder already standing under the
    // backup name.
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Fehler:\n\nVon den ungefilterten Daten konnte keine Sicherungskopie "
                          "\"liste.txt.BAK\" angelegt werden (Datei ist bereits vorhanden). Die "
                          "Liste ist unverändert.\n");
    EXPECT_EQ(TempDir::read(dir.file("liste.txt")), "a\r\na\r\n");
}

// A name that is just short enough has no room for ".BAK": the reason says so.
TEST(CliBinary, ANameTooLongForItsBackupSaysSo)
{
    TempDir dir;
    // With ".BAK" appended, the name needs 258 bytes, which is past that limit, so only the
    // backup's name fails.
    const std::string name = std::string(250, 'k') + ".txt"; // 254 of 255 bytes
    dir.write(name, "a\r\na\r\n");
    Launch launch;
    launch.cwd = dir.path();
    launch.args = {name};
    const Result result = RunCli(launch);
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.err, "Fehler:\n\nVon den ungefilterten Daten konnte keine Sicherungskopie "
                          "\"" +
                              name +
                              ".BAK\" angelegt werden (Dateiname zu lang). Die Liste ist "
                              "unverändert.\n");
    EXPECT_EQ(TempDir::read(dir.file(name)), "a\r\na\r\n");
    // The list stays whole, and no backup or partial file is left beside it.
    EXPECT_EQ(dir.entryCount(), 1u);
}

// A report that cannot be written is a failure, as for every careful tool:
// the list is filtered, but the caller must not take the run for a success.
TEST(CliBinary, AReportThatCannotBeWrittenIsStatusFive)
{
    TempDir dir;
    dir.write("l.txt", "a\r\na\r\n");
    // A filtering run and --help both fail the same way when stdout is /dev/full, whose writes
    // fail for lack of space.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"l.txt"}, std::vector<std::string>{"--help"}}) {
        SCOPED_TRACE(args.front());
        Launch launch;
        launch.cwd = dir.path();
        launch.args = args;
        launch.stdoutPath = "/dev/full";
        const Result result = RunCli(launch);
        EXPECT_EQ(result.status, 5);
        EXPECT_EQ(result.err, "listenkamm-cli: Die Meldung konnte nicht auf die Standardausgabe "
                              "geschrieben werden (kein Platz mehr auf dem Datenträger).\n");
    }
    // --help does not touch the list, so the result comes from the single filtering run, which
    // removed the duplicate despite status 5.
    EXPECT_EQ(TempDir::read(dir.file("l.txt")), "a\r\n");
}

TEST(CliBinary, WriteFailureIsStatusFourAndChangesNothing)
{
    TempDir dir;
    std::string input;
    for (int i = 0; i < 400; ++i) {
        input += "eintrag " + std::to_string(i) + "\r\n"; // over 4 KiB once filtered
    }
    // The one duplicate makes the run write a filtered file instead of reporting the list as
    // unchanged.
    input += "eintrag 0\r\n";
    dir.write("liste.txt", input);
    dir.write("liste.txt.BAK", "ältere Sicherung\r\n");
    Launch launch;
    launch.cwd = dir.path();
    launch.args = {"liste.txt"};
    launch.fileSizeLimit = 1024; // the rename is allowed, the write is cut off
    const Result result = RunCli(launch);
    // Status 4 with nothing on stdout. The checks below find both files as they were and no third
    // entry left behind.
    EXPECT_EQ(result.status, 4);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Fehler:\n\nDie Datei \"liste.txt\" mit den gefilterten Daten kann "
                          "nicht auf den Datenträger geschrieben werden (Datei zu groß). Die Liste "
                          "und die ältere Sicherungskopie \"liste.txt.BAK\" sind unverändert.\n");
    EXPECT_EQ(TempDir::read(dir.file("liste.txt.BAK")), "ältere Sicherung\r\n");
    // The list keeps its name until a complete new file replaces it.
    EXPECT_EQ(TempDir::read(dir.file("liste.txt")), input);
    EXPECT_EQ(dir.entryCount(), 2u);
}

TEST(CliBinary, ReadFailureIsStatusFive)
{
    TempDir dir;
    // The folder is open to others while the file has mode 0. The unprivileged child can therefore
    // find the file but not open it, which makes this a read failure, not a missing file.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string path = dir.write("liste.txt", "a\r\na\r\n");
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    Launch launch;
    launch.cwd = dir.path();
    launch.args = {"liste.txt"};
    launch.unprivileged = true; // root would read it anyway
    const Result result = RunCli(launch);
    EXPECT_EQ(result.status, 5);
    EXPECT_EQ(result.out, "");
    // The reason in parentheses comes from the system, so only the text around it is compared.
    EXPECT_TRUE(
        result.err.starts_with("Fehler:\n\nDie Datei \"liste.txt\" konnte nicht gelesen werden ("))
        << result.err;
    EXPECT_TRUE(result.err.ends_with(").\n\nEs wurde nichts verändert.\n")) << result.err;
    ::chmod(path.c_str(), 0600);
    // The owner's access is restored first so the test itself can read the file back.
    EXPECT_EQ(TempDir::read(path), "a\r\na\r\n");
    EXPECT_EQ(dir.entryCount(), 1u);
}

TEST(CliBinary, OutOfMemoryIsStatusFive)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit allows";
#endif
    TempDir dir;
    const std::string path = dir.file("gross.txt");
    // 4 GiB without a single block on disk; the process may map only 1 GiB.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t{4} << 30), 0);
    ::close(fd);
    Launch launch;
    launch.cwd = dir.path();
    launch.args = {"gross.txt"};
    launch.addressSpaceLimit = rlim_t{1} << 30;
    const Result result = RunCli(launch);
    // Status 5 with a message naming only the file. The folder still holds one entry, so no backup
    // or output file was made.
    EXPECT_EQ(result.status, 5);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Fehler:\n\nFür die Datei \"gross.txt\" reicht der Arbeitsspeicher "
                          "nicht aus.\n\nEs wurde nichts verändert.\n");
    EXPECT_EQ(dir.entryCount(), 1u);
}

TEST(CliBinary, UsageErrorsAreStatus64AndRunNothing)
{
    TempDir dir;
    dir.write("liste.txt", "a\r\na\r\n");
    // Usage errors include: no file, --quiet alone, two files, an unknown option, an unknown
    // separator name, a separator without a value, and a value given to a flag. --key is also
    // refused without a separator, with column 0, or as a name without --header.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {},
             {"--quiet"},
             {"liste.txt", "liste.txt"},
             {"liste.txt", "--bogus"},
             {"-z", "liste.txt"},
             {"-s", "pipe", "liste.txt"},
             {"liste.txt", "--separator"},
             {"--case-sensitive=ja", "liste.txt"},
             {"-k", "1", "liste.txt"},
             {"-s", "tab", "-k", "0", "liste.txt"},
             {"-s", "tab", "-k", "Name", "liste.txt"},
         }) {
        SCOPED_TRACE(testing::PrintToString(args));
        Launch launch;
        launch.cwd = dir.path();
        launch.args = args;
        const Result result = RunCli(launch);
        // Every usage error gives status 64, nothing on stdout, the program-name prefix and the
        // usage line on stderr, and leaves the list untouched.
        EXPECT_EQ(result.status, 64);
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(result.err.starts_with("listenkamm-cli: ")) << result.err;
        EXPECT_NE(result.err.find("\nAufruf: listenkamm-cli [--case-sensitive] [--separator NAME "
                                  "[--key SPALTEN]]\n"),
                  std::string::npos)
            << result.err;
    }
    EXPECT_EQ(TempDir::read(dir.file("liste.txt")), "a\r\na\r\n");
    EXPECT_EQ(dir.entryCount(), 1u);
}

TEST(CliBinary, HelpAndVersionGoToStdout)
{
    Launch launch;
    launch.args = {"--version"};
    Result result = RunCli(launch);
    EXPECT_EQ(result.status, 0);
    // --version and --help both write to stdout with status 0 and an empty stderr. The version
    // line is the program name followed by kVersionText.
    EXPECT_EQ(result.out, "listenkamm-cli " + std::string(lk::kVersionText) + "\n");
    EXPECT_EQ(result.err, "");

    launch.args = {"--help"};
    result = RunCli(launch);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.out.starts_with("Aufruf: listenkamm-cli [--case-sensitive]")) << result.out;
    EXPECT_NE(result.out.find("Beispiele:"), std::string::npos);
    EXPECT_EQ(result.err, "");
}

TEST(CliBinary, ProgressLineOnlyOnATerminal)
{
    std::string input;
    // 1000 lines over 700 distinct keys, giving 700 entries and 300 duplicates.
    for (int i = 0; i < 1000; ++i) {
        input += "zeile " + std::to_string(i % 700) + "\r\n";
    }
    struct Case
    {
        bool terminal;
        bool quiet;
    };
    for (const Case c : {Case{true, false}, Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(std::to_string(c.terminal) + std::to_string(c.quiet));
        TempDir dir;
        dir.write("liste.txt", input);
        Launch launch;
        launch.cwd = dir.path();
        launch.args = {"liste.txt"};
        if (c.quiet) {
            launch.args.insert(launch.args.begin(), "--quiet");
        }
        // Decides whether the child's stderr is a terminal. Only then, and only without --quiet,
        // may a progress line appear.
        launch.stderrOnTerminal = c.terminal;
        const Result result = RunCli(launch);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, DoneMessage("liste.txt", 700, 300));
        if (c.terminal && !c.quiet) {
            // The progress line starts with a carriage return and is redrawn in place. It ends
            // with spaces and a carriage return, so stderr never contains a newline.
            EXPECT_TRUE(result.err.starts_with("\r[")) << result.err;
            EXPECT_NE(result.err.find("  0 %     0 Zeilen     0 Einträge     0 Doubletten"),
                      std::string::npos)
                << result.err;
            EXPECT_TRUE(result.err.ends_with(" \r")) << result.err; // cleared at the end
            EXPECT_EQ(result.err.find('\n'), std::string::npos);
        } else {
            // When quiet or not on a terminal, stderr stays empty, since these lines give no cause
            // for a note.
            EXPECT_EQ(result.err, "");
        }
    }
}

} // namespace
