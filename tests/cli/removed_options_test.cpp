// The built listenkamm-cli's options around a run: the removed lines saved,
// the dry run and the undo, end to end.
#include "faults/process.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace lk::faults {
namespace {

using test::TempDir;

const std::string kList = "Apfel\r\nBirne\r\n\r\nAPFEL\r\nbirne\r\nKiwi\r\n";
const std::string kFiltered = "Apfel\r\nBirne\r\nKiwi\r\n";
const std::string kRemoved = "\r\nAPFEL\r\nbirne\r\n";
const std::string kNumbered =
    "Zeile;Doublette von Zeile;Inhalt\r\n3;;\r\n4;1;APFEL\r\n5;2;birne\r\n";

TEST(CliRemoved, ARunWritesTheRemovedLinesInBothForms)
{
    TempDir dir;
    dir.write("liste.txt", kList);
    const Result r =
        RunCli({{"--removed", "weg.txt", "--removed-numbers=weg.csv", "liste.txt"}, dir.path()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(TempDir::read(dir.file("liste.txt")), kFiltered);
    EXPECT_EQ(TempDir::read(dir.file("liste.txt.BAK")), kList);
    EXPECT_EQ(TempDir::read(dir.file("weg.txt")), kRemoved);
    EXPECT_EQ(TempDir::read(dir.file("weg.csv")), kNumbered);
}

TEST(CliRemoved, ADryRunReportsAndSavesButChangesNothing)
{
    for (const char* option : {"-n", "--dry-run"}) {
        TempDir dir;
        dir.write("liste.txt", kList);
        const Result r = RunCli({{option, "--removed", "weg.txt", "liste.txt"}, dir.path()});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "Probelauf: Die Datei \"liste.txt\" wurde geprüft und nicht verändert."
                         "\n\nErgebnis: 3 Einträge insgesamt, 2 Doubletten würden entfernt.\n");
        EXPECT_EQ(TempDir::read(dir.file("liste.txt")), kList);
        EXPECT_EQ(TempDir::read(dir.file("weg.txt")), kRemoved);
        EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"liste.txt", "weg.txt"}));
    }
}

TEST(CliRemoved, RefusesToWriteThemOverTheListOrItsBackup)
{
    for (const char* target : {"liste.txt", "liste.txt.BAK", "./liste.txt", "anderer-name.txt"}) {
        SCOPED_TRACE(target);
        TempDir dir;
        dir.write("liste.txt", kList);
        ASSERT_EQ(::link(dir.file("liste.txt").c_str(), dir.file("anderer-name.txt").c_str()), 0);
        const Result r = RunCli({{"--removed", target, "liste.txt"}, dir.path()});
        EXPECT_EQ(r.status, 64);
        EXPECT_EQ(TempDir::read(dir.file("liste.txt")), kList);
        EXPECT_FALSE(TempDir::exists(dir.file("liste.txt.BAK")));
    }
}

TEST(CliRemoved, AFailedSaveIsStatusFiveAfterTheRun)
{
    TempDir dir;
    dir.write("liste.txt", kList);
    const Result r = RunCli({{"--removed", "fehlt/weg.txt", "liste.txt"}, dir.path()});
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.err, "Fehler:\n\nDie entfernten Zeilen konnten nicht in die Datei "
                     "\"fehlt/weg.txt\" geschrieben werden (Datei oder Ordner nicht "
                     "vorhanden).\n");
    EXPECT_EQ(TempDir::read(dir.file("liste.txt")), kFiltered) << "the run itself is done";
}

TEST(CliUndo, SwapsListAndBackupAndBackAgain)
{
    TempDir dir;
    dir.write("liste.txt", kList);
    ASSERT_EQ(RunCli({{"liste.txt"}, dir.path()}).status, 0);
    const Result r = RunCli({{"--undo", "liste.txt"}, dir.path()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Rückgängig gemacht: Die Datei \"liste.txt\" und ihre Sicherungskopie "
                     "\"liste.txt.BAK\" haben die Namen getauscht.\n\nUnter \"liste.txt\" liegt "
                     "jetzt, was zuvor in \"liste.txt.BAK\" lag, und umgekehrt; ein erneutes "
                     "Rückgängigmachen tauscht sie zurück.\n");
    EXPECT_EQ(TempDir::read(dir.file("liste.txt")), kList);
    EXPECT_EQ(TempDir::read(dir.file("liste.txt.BAK")), kFiltered);
    EXPECT_EQ(RunCli({{"--undo", "liste.txt"}, dir.path()}).status, 0);
    EXPECT_EQ(TempDir::read(dir.file("liste.txt")), kFiltered);
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"liste.txt", "liste.txt.BAK"}));
}

TEST(CliUndo, RefusalsAreStatusFiveAndChangeNothing)
{
    TempDir dir;
    dir.write("liste.txt", kList);
    Result r = RunCli({{"--undo", "liste.txt"}, dir.path()});
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Rückgängig machen nicht möglich:\n\nZur Datei \"liste.txt\" gibt es keine "
                     "Sicherungskopie \"liste.txt.BAK\".\n");
    EXPECT_EQ(TempDir::read(dir.file("liste.txt")), kList);

    // A folder in which the user may rename nothing (root may: drop to nobody).
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give the folder to another user";
    }
    ASSERT_EQ(RunCli({{"liste.txt"}, dir.path()}).status, 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    r = RunCli({{"--undo", "liste.txt"}, dir.path(), true});
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.err, "Fehler:\n\nDie Datei \"liste.txt\" konnte nicht aus der Sicherungskopie "
                     "\"liste.txt.BAK\" wiederhergestellt werden (Zugriff verweigert).\n\nEs "
                     "wurde nichts verändert.\n");
    EXPECT_EQ(TempDir::read(dir.file("liste.txt")), kFiltered);
    EXPECT_EQ(TempDir::read(dir.file("liste.txt.BAK")), kList);
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"liste.txt", "liste.txt.BAK"}));
}

// Whether the two files are still those the run left is read from the
// run's record; --force only stands in for a missing record.
TEST(CliUndo, RefusesAChangedFileNamingIt)
{
    struct Case
    {
        const char* label;
        std::function<void(const TempDir&)> arrange;
        std::vector<std::string> args;
        std::string err;
    };
    const std::string refused = "Rückgängig machen nicht möglich:\n\n";
    const std::string nothing = "\n\nEs wurde nichts verändert.\n";
    const Case cases[] = {
        {"the list changed",
         [](const TempDir& d) { d.write("liste.txt", "Apfel\r\n"); },
         {"--undo", "liste.txt"},
         refused + "Die Datei \"liste.txt\" wurde seit dem Filtern verändert." + nothing},
        {"the backup changed, forced or not",
         [](const TempDir& d) { d.write("liste.txt.BAK", "Birne\r\n"); },
         {"--undo", "--force", "liste.txt"},
         refused + "Die Sicherungskopie \"liste.txt.BAK\" wurde seit dem Filtern verändert." +
             nothing},
        {"a backup of another program",
         [](const TempDir& d) {
             ::unlink(d.file("liste.txt.BAK").c_str());
             d.write("liste.txt.BAK", kList);
         },
         {"--undo", "liste.txt"},
         refused + "Zur Sicherungskopie \"liste.txt.BAK\" ist nicht aufgezeichnet, was der "
                   "Filterlauf hinterlassen hat; sie stammt wohl von einer älteren Version oder "
                   "einem anderen Programm. Ob \"liste.txt\" oder \"liste.txt.BAK\" seither "
                   "verändert wurde, lässt sich daher nicht prüfen.\n\nEs wurde nichts verändert. "
                   "Mit --force werden die beiden Dateien trotzdem getauscht.\n"},
        {"two names of one file",
         [](const TempDir& d) {
             ::unlink(d.file("liste.txt.BAK").c_str());
             ::link(d.file("liste.txt").c_str(), d.file("liste.txt.BAK").c_str());
         },
         {"--undo", "--force", "liste.txt"},
         refused +
             "\"liste.txt\" und \"liste.txt.BAK\" sind zwei Namen derselben Datei; ein "
             "Tausch würde nichts ändern." +
             nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        dir.write("liste.txt", kList);
        ASSERT_EQ(RunCli({{"liste.txt"}, dir.path()}).status, 0);
        c.arrange(dir);
        const std::string list = TempDir::read(dir.file("liste.txt"));
        const std::string backup = TempDir::read(dir.file("liste.txt.BAK"));
        const Result r = RunCli({c.args, dir.path()});
        EXPECT_EQ(r.status, 5);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(TempDir::read(dir.file("liste.txt")), list);
        EXPECT_EQ(TempDir::read(dir.file("liste.txt.BAK")), backup);
    }
}

TEST(CliUndo, ForceSwapsABackupWithoutARecordAndLeavesOne)
{
    TempDir dir;
    dir.write("liste.txt", kFiltered);
    dir.write("liste.txt.BAK", kList);
    EXPECT_EQ(RunCli({{"--undo", "liste.txt"}, dir.path()}).status, 5);
    const Result r = RunCli({{"-f", "--undo", "liste.txt"}, dir.path()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(TempDir::read(dir.file("liste.txt")), kList);
    EXPECT_EQ(RunCli({{"--undo", "liste.txt"}, dir.path()}).status, 0) << "the swap left a record";
    EXPECT_EQ(TempDir::read(dir.file("liste.txt")), kFiltered);
}

// A list behind a link has its backup beside the file itself, where the run
// made it; the link stays.
TEST(CliUndo, AListBehindALinkIsSwappedWhereItLives)
{
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("daten").c_str(), 0700), 0);
    dir.write("daten/liste.txt", kList);
    ASSERT_EQ(::symlink("daten/liste.txt", dir.file("verweis.txt").c_str()), 0);
    ASSERT_EQ(RunCli({{"verweis.txt"}, dir.path()}).status, 0);
    const Result r = RunCli({{"--undo", "verweis.txt"}, dir.path()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Rückgängig gemacht: Die Datei \"verweis.txt\" und ihre Sicherungskopie "
                     "\"daten/liste.txt.BAK\" haben die Namen getauscht.\n\nUnter \"verweis.txt\" "
                     "liegt jetzt, was zuvor in \"daten/liste.txt.BAK\" lag, und umgekehrt; ein "
                     "erneutes Rückgängigmachen tauscht sie zurück.\n");
    EXPECT_EQ(TempDir::read(dir.file("daten/liste.txt")), kList);
    EXPECT_EQ(TempDir::read(dir.file("daten/liste.txt.BAK")), kFiltered);
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"daten", "verweis.txt"}));
}

TEST(CliUndo, TakesNoOptionsOfARun)
{
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--undo", "-n", "liste.txt"},
          std::vector<std::string>{"--undo", "--removed", "x", "liste.txt"},
          std::vector<std::string>{"--undo", "-c", "liste.txt"},
          std::vector<std::string>{"--undo", "--memory", "1G", "liste.txt"},
          std::vector<std::string>{"--undo"}, std::vector<std::string>{"--removed"}}) {
        TempDir dir;
        dir.write("liste.txt", kList);
        EXPECT_EQ(RunCli({args, dir.path()}).status, 64);
        EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"liste.txt"});
    }
}

} // namespace
} // namespace lk::faults
