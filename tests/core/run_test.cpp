#include "filter/messages.hpp"
#include "filter/run.hpp"
#include "kobaltsammlung/sys.hpp"
#include "support/recording_view.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace lk {
namespace {

using test::RecordingView;
using test::TempDir;

mode_t ModeOf(const std::string& p)
{
    struct stat st
    {
    };
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
}

TEST(FilterFile, AFullRunFiltersBacksUpAndReports)
{
    TempDir dir;
    const std::string input = "Apfel\r\nBirne\r\n\r\nAPFEL\r\nbirne\r\nKiwi";
    const std::string path = dir.write("kunden.txt", input);
    RecordingView view;
    EXPECT_EQ(FilterFile(path, view), FilterOutcome::Written);

    EXPECT_EQ(TempDir::read(path), "Apfel\r\nBirne\r\nKiwi\r\n");
    EXPECT_EQ(TempDir::read(path + ".BAK"), input);
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].icon, MessageIcon::Information);
    EXPECT_EQ(view.messages[0].text, "Fertig: Die Datei \"" + path +
                                         "\" wurde komplett gefiltert.\r\rAktueller Status: 3 "
                                         "Einträge insgesamt, 2 Doubletten gefunden und entfernt.");
    EXPECT_EQ(view.panel1, " 3 Einträge ");
    EXPECT_EQ(view.panel2, " 2 Doubletten gefunden ");
    EXPECT_EQ(view.progressMin, 0.0f);
    EXPECT_EQ(view.progressMax, 5.0f);
    EXPECT_EQ(view.lastProgress, view.progressMax);
    EXPECT_FALSE(view.busy);
    EXPECT_TRUE(view.startEnabled);
    EXPECT_FALSE(view.progressVisible);
    const std::vector<std::string> order = {"busy",    "start disabled",  "progress shown",
                                            "message", "progress hidden", "start enabled",
                                            "idle"};
    EXPECT_EQ(view.log, order);
    EXPECT_EQ(view.countsAtPump.front(),
              std::make_pair(std::string(" 0 Einträge "), std::string(" 0 Doubletten gefunden ")));
    EXPECT_EQ(dir.entryCount(), 2u);
}

TEST(FilterFile, AMissingFileChangesNothing)
{
    TempDir dir;
    RecordingView view;
    view.startEnabled = true;
    for (const std::string& p :
         {dir.file("fehlt.txt"), dir.write(".versteckt", "a\r\na"), dir.path()}) {
        view.messages.clear();
        EXPECT_EQ(FilterFile(p, view), FilterOutcome::FileMissing) << p;
        ASSERT_EQ(view.messages.size(), 1u);
        EXPECT_EQ(view.messages[0].text, "Datei nicht gefunden!");
        EXPECT_EQ(view.messages[0].icon, MessageIcon::Critical);
    }
    EXPECT_FALSE(view.busy);
    EXPECT_TRUE(view.startEnabled);
    EXPECT_EQ(view.log.size(), 3u); // the three messages, nothing else
    EXPECT_EQ(TempDir::read(dir.file(".versteckt")), "a\r\na");
}

TEST(FilterFile, RefusesASecondRunWhileOneIsUnderWay)
{
    TempDir dir;
    const std::string path = dir.write("liste.txt", "a\r\na\r\n");
    RecordingView view;
    view.busy = true;
    EXPECT_EQ(FilterFile(path, view), FilterOutcome::Refused);
    EXPECT_TRUE(view.messages.empty());
    EXPECT_EQ(TempDir::read(path), "a\r\na\r\n");

    // The same from inside a run's event pump.
    view.busy = false;
    FilterOutcome nested = FilterOutcome::Written;
    view.onPump = [&](RecordingView& v) {
        nested = FilterFile(path, v);
        return PumpResult::Continue;
    };
    EXPECT_EQ(FilterFile(path, view), FilterOutcome::Written);
    EXPECT_EQ(nested, FilterOutcome::Refused);
    EXPECT_EQ(TempDir::read(path), "a\r\n");
}

TEST(FilterFile, MissingSeparatorWarnsWithTheNameSelectedNowAndWritesNothing)
{
    TempDir dir;
    std::string input;
    for (int i = 0; i < 40; ++i) {
        input += "k" + std::to_string(i % 7) + ";x\r\n";
    }
    input += "k2\r\nk1;y\r\n";
    const std::string path = dir.write("tabelle.csv", input);
    RecordingView view;
    view.multiColumn = true;
    view.separatorCode = ';';
    view.separatorName = "Semikolon";
    view.onPump = [](RecordingView& v) {
        v.separatorName = "Komma"; // the user picks another entry during the run
        return PumpResult::Continue;
    };
    EXPECT_EQ(FilterFile(path, view), FilterOutcome::SeparatorMissing);
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].icon, MessageIcon::Critical);
    EXPECT_NE(view.messages[0].text.find("Spaltentrennzeichen \"Komma\" nicht gefunden."),
              std::string::npos);
    EXPECT_EQ(view.messages[0].text.rfind("Warnung:\r\r", 0), 0u);
    EXPECT_EQ(TempDir::read(path), input);
    EXPECT_FALSE(TempDir::exists(path + ".BAK"));
    EXPECT_EQ(view.panel1, " 7 Einträge "); // the counts of the last update, at line 32
    EXPECT_EQ(view.panel2, " 25 Doubletten gefunden ");
    EXPECT_FALSE(view.busy);
    EXPECT_TRUE(view.startEnabled);
    EXPECT_FALSE(view.progressVisible);
}

TEST(FilterFile, OptionsAreReadOnceAtTheStart)
{
    TempDir dir;
    std::string input;
    for (int i = 0; i < 40; ++i) {
        input += i % 2 ? "ZEILE\r\n" : "zeile\r\n";
    }
    const std::string path = dir.write("liste.txt", input);
    RecordingView view;
    view.onPump = [](RecordingView& v) {
        v.caseSensitive = true;
        v.multiColumn = true;
        return PumpResult::Continue;
    };
    EXPECT_EQ(FilterFile(path, view), FilterOutcome::Written);
    EXPECT_EQ(TempDir::read(path), "zeile\r\n");
    EXPECT_EQ(std::count(view.log.begin(), view.log.end(), "separator code"), 0);
}

TEST(FilterFile, EndingTheProgramDuringTheRunTouchesNothing)
{
    TempDir dir;
    std::string input;
    for (int i = 0; i < 100; ++i) {
        input += "x\r\n";
    }
    const std::string path = dir.write("liste.txt", input);
    RecordingView view;
    int pumps = 0;
    view.onPump = [&](RecordingView&) {
        return ++pumps == 2 ? PumpResult::EndProgram : PumpResult::Continue;
    };
    const FilterOutcome outcome = FilterFile(path, view);
    EXPECT_EQ(outcome, FilterOutcome::Ended);
    EXPECT_TRUE(EndsProgram(outcome));
    EXPECT_EQ(view.lastProgress, 32.0f); // no line after the pump was walked
    EXPECT_EQ(TempDir::read(path), input);
    EXPECT_FALSE(TempDir::exists(path + ".BAK"));
    EXPECT_TRUE(view.messages.empty());
    EXPECT_EQ(dir.entryCount(), 1u);
}

TEST(FilterFile, EventsRunWhileALargeListIsReadAndExamined)
{
    TempDir dir;
    std::string input;
    while (input.size() < (size_t{40} << 20)) {
        input += "eine Zeile, die sich oft wiederholt\r\n";
    }
    const std::string path = dir.write("gross.txt", input);
    {
        RecordingView view;
        ASSERT_EQ(FilterFile(path, view), FilterOutcome::Written);
        const auto beforeFirstCount =
            std::count_if(view.countsAtPump.begin(), view.countsAtPump.end(),
                          [](const auto& panels) { return panels.first.empty(); });
        EXPECT_GE(beforeFirstCount, 8) << "reading, scanning and the UTF-8 check let events run";
    }
    // Ending the program during any of them stops at once and touches nothing.
    for (int endAt : {1, 5, 9}) {
        const std::string again = dir.write("gross.txt", input);
        ::unlink((again + ".BAK").c_str());
        RecordingView view;
        int pumps = 0;
        view.onPump = [&](RecordingView&) {
            return ++pumps == endAt ? PumpResult::EndProgram : PumpResult::Continue;
        };
        EXPECT_EQ(FilterFile(again, view), FilterOutcome::Ended) << endAt;
        EXPECT_EQ(pumps, endAt);
        EXPECT_TRUE(view.messages.empty());
        EXPECT_FALSE(TempDir::exists(again + ".BAK"));
        EXPECT_EQ(TempDir::read(again).size(), input.size());
    }
}

TEST(FilterFile, PathsWithSpecialCharactersAreReportedExactly)
{
    TempDir dir;
    for (const char* name : {"100%2 Rabatt.txt", "\"Zitat\" und \\Rück\\strich.txt",
                             "Grüße aus Köln.txt", "%1%10.txt"}) {
        const std::string path = dir.write(name, "b\r\na\r\nb\r\n");
        RecordingView view;
        ASSERT_EQ(FilterFile(path, view), FilterOutcome::Written) << name;
        ASSERT_EQ(view.messages.size(), 1u);
        EXPECT_EQ(view.messages[0].text.find("Die Datei \"" + path + "\" wurde komplett"), 8u)
            << name;
        EXPECT_NE(view.messages[0].text.find("Status: 2 Einträge insgesamt, 1 Doubletten"),
                  std::string::npos)
            << name;
        EXPECT_EQ(TempDir::read(path), "b\r\na\r\n");
    }
}

TEST(FilterFile, EmptyResultsGiveAnEmptyFile)
{
    TempDir dir;
    for (const std::string& input : std::vector<std::string>{"", "\r\n\r\n"}) {
        const std::string path = dir.write("leer.txt", input);
        ::unlink((path + ".BAK").c_str());
        RecordingView view;
        EXPECT_EQ(FilterFile(path, view), FilterOutcome::Written);
        EXPECT_EQ(TempDir::read(path), "");
        EXPECT_EQ(TempDir::read(path + ".BAK"), input);
        EXPECT_NE(view.messages.at(0).text.find("0 Einträge insgesamt, 0 Doubletten"),
                  std::string::npos);
        EXPECT_EQ(view.progressMax, input.empty() ? -1.0f : 2.0f);
    }
}

TEST(FilterFile, KeepsThePermissionsOfTheList)
{
    TempDir dir;
    const std::string privat = dir.write("privat.txt", "a\na\n");
    ::chmod(privat.c_str(), 0600);
    const std::string readOnly = dir.write("schreibgeschuetzt.txt", "a\na\n");
    ::chmod(readOnly.c_str(), 0444);
    RecordingView view;
    ASSERT_EQ(FilterFile(privat, view), FilterOutcome::Written);
    ASSERT_EQ(FilterFile(readOnly, view), FilterOutcome::Written);
    EXPECT_EQ(ModeOf(privat), 0600u);
    EXPECT_EQ(ModeOf(readOnly), 0644u);
    EXPECT_EQ(ModeOf(readOnly + ".BAK"), 0644u);
    EXPECT_EQ(TempDir::read(readOnly), "a\n");
}

TEST(FilterFile, AnUnreadableListGivesAClearMessageAndNothingIsWritten)
{
    TempDir dir;
    const std::string path = dir.write("liste.txt", "a\r\na\r\n");
    sys::ScopedOps restore;
    sys::Current().open = [](const char* p, int flags, mode_t mode) {
        if ((flags & O_ACCMODE) == O_RDONLY && std::string(p).ends_with("liste.txt")) {
            errno = EACCES;
            return -1;
        }
        return sys::RealOps().open(p, flags, mode);
    };
    RecordingView view;
    EXPECT_EQ(FilterFile(path, view), FilterOutcome::ReadFailed);
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].icon, MessageIcon::Critical);
    EXPECT_EQ(view.messages[0].text, "Fehler:\r\rDie Datei \"" + path +
                                         "\" konnte nicht gelesen werden (Zugriff verweigert).\r\r"
                                         "Es wurde nichts verändert.");
    EXPECT_FALSE(view.busy);
    EXPECT_TRUE(view.startEnabled);
    EXPECT_EQ(dir.entryCount(), 1u);
}

TEST(FilterFile, BackupAndWriteFailuresEndTheProgramWithTheirMessages)
{
    TempDir dir;
    const std::string path = dir.write("liste.txt", "a\r\na\r\n");
    {
        sys::ScopedOps restore;
        sys::Current().link = [](const char*, const char*) {
            errno = EACCES;
            return -1;
        };
        RecordingView view;
        const FilterOutcome outcome = FilterFile(path, view);
        EXPECT_EQ(outcome, FilterOutcome::BackupFailed);
        EXPECT_TRUE(EndsProgram(outcome));
        ASSERT_EQ(view.messages.size(), 1u);
        EXPECT_EQ(view.messages[0].text, "Fehler:\r\rVon den ungefilterten Daten konnte keine "
                                         "Sicherungskopie angelegt werden.\r\rDas Programm wird "
                                         "daher jetzt beendet.");
        EXPECT_TRUE(view.busy) << "the program ends; the run is not wound up";
        EXPECT_EQ(TempDir::read(path), "a\r\na\r\n");
    }
    {
        sys::ScopedOps restore;
        sys::Current().writev = [](int, const iovec*, int) -> ssize_t {
            errno = ENOSPC;
            return -1;
        };
        RecordingView view;
        const FilterOutcome outcome = FilterFile(path, view);
        EXPECT_EQ(outcome, FilterOutcome::WriteFailed);
        EXPECT_TRUE(EndsProgram(outcome));
        ASSERT_EQ(view.messages.size(), 1u);
        EXPECT_EQ(view.messages[0].text,
                  "Fehler:\r\rDie Datei mit den gefilterten Daten kann nicht auf den Datenträger "
                  "geschrieben werden. Es liegt jedoch noch eine Sicherung der Daten in Form der "
                  "Datei \"" +
                      path + ".BAK\" vor.\r\rDas Programm wird daher jetzt beendet.");
        EXPECT_EQ(TempDir::read(path + ".BAK"), "a\r\na\r\n");
    }
}

TEST(FilterFile, OutcomesThatEndTheProgram)
{
    for (const FilterOutcome o :
         {FilterOutcome::Refused, FilterOutcome::FileMissing, FilterOutcome::SeparatorMissing,
          FilterOutcome::Written, FilterOutcome::ReadFailed, FilterOutcome::OutOfMemory,
          FilterOutcome::CountOverflow}) {
        EXPECT_FALSE(EndsProgram(o));
    }
}

TEST(ShowCounts, FormatsBothPanels)
{
    RecordingView view;
    ShowCounts(view, 1234567, -5);
    EXPECT_EQ(view.panel1, " 1234567 Einträge ");
    EXPECT_EQ(view.panel2, " -5 Doubletten gefunden ");
}

} // namespace
} // namespace lk
