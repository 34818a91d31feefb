// The built listenkamm-cli's options around a run: the removed lines saved,
// the dry run and the undo, end to end.
#include "faults/process.hpp"

#include <gtest/gtest.h>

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
    EXPECT_EQ(r.err, "Dazu wurde 1 leere Zeile entfernt.\n");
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
    EXPECT_EQ(r.err, "Dazu wurde 1 leere Zeile entfernt.\nFehler:\n\nDie entfernten Zeilen "
                     "konnten nicht in die Datei \"fehlt/weg.txt\" geschrieben werden (Datei "
                     "oder Ordner nicht vorhanden).\n");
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
