// Writing the removed lines (--removed, --removed-numbers) and the counts
// (--counts): a run either ends complete (the files of removed lines and
// counts right, the list filtered, its backup made) or has changed nothing
// at all, a file it was to replace included.
// In-process, every call of the whole command line's run failed in turn;
// as processes, a full disk, a folder of another user and a pipe whose
// reader has gone; the files' group as a user who may or may not set it.
#include "cli/command.hpp"
#include "fault_table.hpp"
#include "filter/removed/counts_list.hpp"
#include "filter/removed/saved_list.hpp"
#include "process.hpp"
#include "support/recording_observer.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <sys/stat.h>

namespace lk::faults {
namespace {

const std::string kList = "Apfel\r\nBirne\r\n\r\nAPFEL\r\nbirne\r\nKiwi\r\n";
const std::string kFiltered = "Apfel\r\nBirne\r\nKiwi\r\n";
const std::string kRemoved = "\r\nAPFEL\r\nbirne\r\n";
const std::string kNumbered =
    "Zeile;Doublette von Zeile;Inhalt\r\n3;;\r\n4;1;APFEL\r\n5;2;birne\r\n";
const std::string kCounts = "Anzahl;Zeile;Inhalt\r\n2;1;Apfel\r\n2;2;Birne\r\n";
const std::string kOld = "alte Datei\r\n";
constexpr gid_t kListGroup = 4242;

// The command line run in this process, with its messages.
struct CliRun
{
    int status = -1;
    std::string err;
};

CliRun RunInProcess(const std::vector<std::string>& args)
{
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    CliRun run;
    run.status = cli::RunCli(args, out, err, false);
    std::fflush(err);
    std::rewind(err);
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, err)) > 0;) {
        run.err.append(chunk, n);
    }
    std::fclose(out);
    std::fclose(err);
    return run;
}

TEST(RemovedFaults, EveryFailedCallLeavesAllOrNothing)
{
    struct Case
    {
        const char* label;
        std::vector<std::string> options; // "WEG/" stands for the folder of removed lines
        std::vector<std::pair<std::string, std::string>> written; // name in WEG, content
        bool dryRun;
    };
    const Case cases[] = {
        {"an existing file replaced with --force",
         {"--force", "--removed", "WEG/weg.txt"},
         {{"weg.txt", kRemoved}},
         false},
        {"two new files",
         {"--removed", "WEG/neu.txt", "--removed-numbers", "WEG/neu.csv"},
         {{"neu.csv", kNumbered}, {"neu.txt", kRemoved}},
         false},
        {"a dry run", {"-n", "--removed", "WEG/neu.txt"}, {{"neu.txt", kRemoved}}, true},
        // The removed lines wait for the counts: both are written, then named.
        {"removed lines and counts",
         {"--force", "--removed", "WEG/weg.txt", "--counts", "WEG/anzahl.csv"},
         {{"anzahl.csv", kCounts}, {"weg.txt", kRemoved}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        test::TempDir dir;
        const std::string listFolder = dir.file("liste");
        const std::string wegFolder = dir.file("weg");
        const std::string list = listFolder + "/liste.txt";
        std::vector<std::string> args;
        for (std::string option : c.options) {
            if (option.starts_with("WEG/")) {
                option.replace(0, 3, wegFolder);
            }
            args.push_back(option);
        }
        args.push_back(list);
        std::vector<EntryState> listBefore;
        std::vector<EntryState> wegBefore;
        int complete = 0;
        int refused = 0;
        const int rows = ForEachFailedCall(
            [&] {
                std::filesystem::remove_all(listFolder);
                std::filesystem::remove_all(wegFolder);
                ASSERT_EQ(::mkdir(listFolder.c_str(), 0755), 0);
                ASSERT_EQ(::mkdir(wegFolder.c_str(), 0755), 0);
                ASSERT_TRUE(WriteFile(list, kList, 0640));
                ASSERT_EQ(::chown(list.c_str(), ::geteuid(), kListGroup), 0);
                ASSERT_TRUE(WriteFile(wegFolder + "/weg.txt", kOld, 0644));
                listBefore = FolderState(listFolder);
                wegBefore = FolderState(wegFolder);
            },
            [&] { return RunInProcess(args); },
            [&](const FailedCall& call, const CliRun& run) {
                if (run.status != 0) {
                    ++refused;
                    EXPECT_EQ(FolderState(wegFolder), wegBefore) << run.err;
                    // A failed backup or write changes nothing either.
                    EXPECT_EQ(FolderState(listFolder), listBefore) << run.err;
                    if (run.status == 5) {
                        EXPECT_TRUE(run.err.ends_with("Es wurde nichts verändert.\n")) << run.err;
                    }
                    return;
                }
                ++complete;
                if (c.dryRun) {
                    EXPECT_EQ(FolderState(listFolder), listBefore);
                } else {
                    EXPECT_EQ(ReadFile(list), kFiltered);
                    EXPECT_EQ(ReadFile(list + ".BAK"), kList);
                }
                std::vector<std::string> names;
                for (const auto& [name, content] : c.written) {
                    const std::string path = wegFolder + "/" + name;
                    EXPECT_EQ(ReadFile(path), content) << name;
                    names.push_back(name);
                    // The list's group, or where it could not be set, no
                    // rights for anyone but the owner.
                    struct stat st = {};
                    ASSERT_EQ(::stat(path.c_str(), &st), 0);
                    EXPECT_EQ(st.st_mode & 07777, st.st_gid == kListGroup ? 0640u : 0600u);
                }
                if (std::find(names.begin(), names.end(), "weg.txt") == names.end()) {
                    names.push_back("weg.txt"); // there before, and untouched
                    EXPECT_EQ(ReadFile(wegFolder + "/weg.txt"), kOld);
                }
                std::sort(names.begin(), names.end());
                // What a failed unlink could not remove stays under a hidden
                // name: the replaced file, or a second name of the list.
                std::vector<std::string> left = Entries(wegFolder);
                if (call.call == Call::Unlink && left.size() == names.size() + 1) {
                    EXPECT_EQ(ReadFile(wegFolder + "/" + left[0]), kOld);
                    left.erase(left.begin());
                }
                EXPECT_EQ(left, names);
                // Where the backup takes no attribute, the run's record for
                // an undo lies beside it.
                const size_t record = call.call == Call::Fsetxattr ? 1 : 0;
                if (call.call != Call::Unlink) {
                    EXPECT_EQ(Entries(listFolder).size(), (c.dryRun ? 1u : 2u) + record);
                }
            });
        EXPECT_GT(rows, 30);
        std::cout << "[ rows ] " << c.label << ": " << rows << " (" << complete << " complete)\n";
        EXPECT_GT(complete, 0);
        EXPECT_GT(refused, 0);
    }
}

// The window saves what a finished run removed, or its counts, from the
// backup, over a file the user agreed to replace.
TEST(RemovedFaults, SavingAfterTheRunReplacesAllOrNothing)
{
    test::TempDir dir;
    const std::string list = dir.write("liste.txt", kList);
    test::RecordingObserver observer;
    const RunReport report =
        RunFilter(list, {}, observer, {.recordRemoved = true, .countKeys = true});
    ASSERT_EQ(report.outcome, RunOutcome::Written);
    FileError opened;
    const std::unique_ptr<FilteredSource> source = OpenFilteredSource(list + ".BAK", opened);
    ASSERT_NE(source, nullptr);
    const std::string target = dir.file("weg.txt");
    const struct
    {
        const char* label;
        std::function<FileError()> save;
        std::string saved;
    } cases[] = {
        {"removed lines, numbered",
         [&] {
             return SaveRemovedLines(*source, *report.removed, target, RemovedListForm::Numbered,
                                     RemovedListAccess{0640, ::getegid()});
         },
         kNumbered},
        {"counts",
         [&] {
             return SaveKeyCounts(*source, report.removed->lineEnd(), *report.counts, target,
                                  RemovedListAccess{0640, ::getegid()});
         },
         kCounts},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<EntryState> before;
        int refused = 0;
        ForEachFailedCall(
            [&] {
                for (const std::string& name : Entries(dir.path())) {
                    if (!name.starts_with("liste.txt")) {
                        ::unlink(dir.file(name).c_str());
                    }
                }
                ASSERT_TRUE(WriteFile(target, kOld, 0644));
                before = FolderState(dir.path());
            },
            c.save,
            [&](const FailedCall& call, const FileError& error) {
                if (error) {
                    ++refused;
                    EXPECT_EQ(FolderState(dir.path()), before);
                    return;
                }
                EXPECT_EQ(ReadFile(target), c.saved);
                std::vector<std::string> names = Entries(dir.path());
                // The replaced file, should it not be removed, stays hidden.
                if (call.call == Call::Unlink && names.size() == 4) {
                    EXPECT_EQ(ReadFile(dir.file(names[0])), kOld);
                    names.erase(names.begin());
                }
                EXPECT_EQ(names,
                          (std::vector<std::string>{"liste.txt", "liste.txt.BAK", "weg.txt"}));
            });
        EXPECT_GT(refused, 0);
    }
}

// A device or pipe cannot take back what it was given: its lines go once the
// files are written. A pipe whose reader has gone fails the write instead of
// ending the process, which would leave the run's new file behind.
TEST(RemovedFaults, APipeWithoutReaderChangesNothing)
{
    test::TempDir dir;
    const std::string list = dir.write("liste.txt", kList);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    const CliRun run = RunInProcess({"--removed", "/dev/fd/" + std::to_string(ends[1]),
                                     "--removed-numbers", dir.file("weg.csv"), list});
    ::close(ends[1]);
    EXPECT_EQ(run.status, 5);
    EXPECT_NE(run.err.find("Systemfehler 32"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(list), kList);
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"liste.txt"});
}

std::string NotSavedText(const std::string& list, const std::string& target,
                         const std::string& reason)
{
    return "Fehler:\n\nDie entfernten Zeilen der Datei \"" + list +
           "\" konnten nicht in die Datei \"" + target + "\" geschrieben werden (" + reason +
           ").\n\nEs wurde nichts verändert.\n";
}

TEST(RemovedFaults, AFullDiskForTheRemovedLinesChangesNothing)
{
    Tmpfs fs("1m");
    if (!fs.mounted()) {
        GTEST_SKIP() << "cannot mount a tmpfs here (" << fs.error() << "); needs root";
    }
    test::TempDir dir;
    std::string input;
    for (int i = 0; i < 60000; ++i) {
        input += "Kunde " + std::to_string(i % 1000) + ";Musterstraße 1;Köln\r\n";
    }
    ASSERT_TRUE(WriteFile(dir.file("liste.txt"), input));
    const Digest before = HashFile(dir.file("liste.txt"));

    const Result result =
        RunCli(Launch{{"--removed", fs.file("weg.txt"), "liste.txt"}, dir.path()});
    EXPECT_EQ(result.status, 5);
    EXPECT_EQ(result.err,
              NotSavedText("liste.txt", fs.file("weg.txt"), "kein Platz mehr auf dem Datenträger"));
    EXPECT_TRUE(HashFile(dir.file("liste.txt")) == before);
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"liste.txt"});
    EXPECT_EQ(Entries(fs.path()), std::vector<std::string>{});
}

TEST(RemovedFaults, AFolderOfAnotherUserChangesNothing)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give files to other users";
    }
    test::TempDir base;
    ASSERT_EQ(::chmod(base.path().c_str(), 0755), 0);
    const std::string folder = base.file("ordner");
    const std::string closed = base.file("fremd");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(closed.c_str(), 0755), 0); // root's: no file of nobody's goes there
    ASSERT_TRUE(WriteFile(folder + "/liste.txt", kList));
    ASSERT_EQ(::chown(folder.c_str(), test::kNobody, test::kNogroup), 0);
    ASSERT_EQ(::chown((folder + "/liste.txt").c_str(), test::kNobody, test::kNogroup), 0);

    const Result result =
        RunCli(Launch{{"--removed", closed + "/weg.txt", "liste.txt"}, folder, true});
    EXPECT_EQ(result.status, 5);
    EXPECT_EQ(result.err, NotSavedText("liste.txt", closed + "/weg.txt", "Zugriff verweigert"));
    EXPECT_EQ(ReadFile(folder + "/liste.txt"), kList);
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"liste.txt"});
    EXPECT_EQ(Entries(closed), std::vector<std::string>{});
}

// The removed lines are no more open than the list: a colleague outside the
// list's group must not read them in a file of the user's own group.
TEST(RemovedFaults, TheFilesTakeTheListsGroupOrNoGroupAtAll)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give files to other users";
    }
    struct Case
    {
        const char* label;
        std::vector<gid_t> groups; // of the user nobody
        gid_t group;               // of the removed lines
        mode_t mode;
    };
    for (const Case& c : {Case{"a member of the list's group", {kListGroup}, kListGroup, 0640},
                          Case{"no member", {}, test::kNogroup, 0600}}) {
        SCOPED_TRACE(c.label);
        test::TempDir base;
        ASSERT_EQ(::chmod(base.path().c_str(), 0755), 0);
        const std::string folder = base.file("ordner");
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        ASSERT_EQ(::chown(folder.c_str(), test::kNobody, test::kNogroup), 0);
        const std::string list = folder + "/liste.txt";
        ASSERT_TRUE(WriteFile(list, kList, 0640));
        ASSERT_EQ(::chown(list.c_str(), test::kNobody, kListGroup), 0);

        Launch launch{
            {"--removed", "weg.txt", "--removed-numbers", "weg.csv", "liste.txt"}, folder, true};
        launch.groups = c.groups;
        const Result result = RunCli(launch);
        ASSERT_EQ(result.status, 0) << result.err;
        for (const char* name : {"weg.txt", "weg.csv"}) {
            struct stat st = {};
            ASSERT_EQ(::stat((folder + "/" + name).c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, test::kNobody) << name;
            EXPECT_EQ(st.st_gid, c.group) << name;
            EXPECT_EQ(st.st_mode & 07777, c.mode) << name;
        }
    }
}

// The groups of similar entries (--similar) go the same way: every failed
// call leaves them complete, or the folder as it was; the list is never
// touched. The lines a person chose (--remove-lines) go as a run does, and
// chosen lines that hold other than the groups say are refused whatever
// call fails: nothing is written.
TEST(RemovedFaults, SimilarGroupsAndChosenLinesLeaveAllOrNothing)
{
    const std::string list = "Meier, Hans\r\nOtto\r\nHans Meier\r\n";
    const std::string groups =
        "Gruppe;Zeile;Methode;Inhalt\r\n1;1;Wörter;Meier, Hans\r\n1;3;Wörter;Hans Meier\r\n";
    struct Case
    {
        const char* label;
        std::vector<std::string> options; // "WEG/" stands for the folder of the groups
        std::string after;                // the list after a complete run
        std::string written;              // WEG/weg.txt before, and after a complete run
        bool similar;                     // the search, which changes no list
        bool refused = false;             // no run completes; without a failure it ends with 5
    };
    const Case cases[] = {
        {"the groups over an existing file",
         {"--force", "--similar", "WEG/weg.txt"},
         list,
         groups,
         true},
        {"the chosen lines",
         {"--remove-lines", "WEG/weg.txt"},
         "Meier, Hans\r\nOtto\r\n",
         "3\n",
         false},
        {"the chosen lines as the groups name them",
         {"--remove-lines", "WEG/weg.txt"},
         "Meier, Hans\r\nOtto\r\n",
         "Gruppe;Zeile;Methode;Inhalt\r\n1;3;Wörter;Hans Meier\r\n",
         false},
        {"a chosen line that holds another entry now",
         {"--remove-lines", "WEG/weg.txt"},
         list,
         "Gruppe;Zeile;Methode;Inhalt\r\n1;2;Wörter;Hans Meier\r\n",
         false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        test::TempDir dir;
        const std::string listFolder = dir.file("liste");
        const std::string wegFolder = dir.file("weg");
        const std::string path = listFolder + "/liste.txt";
        std::vector<std::string> args;
        for (std::string option : c.options) {
            if (option.starts_with("WEG/")) {
                option.replace(0, 3, wegFolder);
            }
            args.push_back(option);
        }
        args.push_back(path);
        const bool similar = c.similar;
        std::vector<EntryState> listBefore;
        std::vector<EntryState> wegBefore;
        int complete = 0;
        int refusedRuns = 0;
        const int rows = ForEachFailedCall(
            [&] {
                std::filesystem::remove_all(listFolder);
                std::filesystem::remove_all(wegFolder);
                ASSERT_EQ(::mkdir(listFolder.c_str(), 0755), 0);
                ASSERT_EQ(::mkdir(wegFolder.c_str(), 0755), 0);
                ASSERT_TRUE(WriteFile(path, list, 0644));
                ASSERT_TRUE(WriteFile(wegFolder + "/weg.txt", similar ? kOld : c.written, 0644));
                listBefore = FolderState(listFolder);
                wegBefore = FolderState(wegFolder);
            },
            [&] { return RunInProcess(args); },
            [&](const FailedCall& call, const CliRun& run) {
                if (run.status != 0) {
                    EXPECT_EQ(FolderState(wegFolder), wegBefore) << run.err;
                    // What a failed unlink could not remove stays under a
                    // hidden name: the new list that was not to be.
                    std::vector<EntryState> left = FolderState(listFolder);
                    if (call.call == Call::Unlink) {
                        std::erase_if(left, [](const EntryState& entry) {
                            return entry.name.starts_with(".liste.txt.listenkamm-");
                        });
                    }
                    EXPECT_EQ(left, listBefore) << run.err;
                    refusedRuns += run.status == 5 && c.refused ? 1 : 0;
                    return;
                }
                EXPECT_FALSE(c.refused);
                ++complete;
                EXPECT_EQ(ReadFile(path), c.after);
                EXPECT_EQ(ReadFile(wegFolder + "/weg.txt"), c.written);
                if (similar) {
                    EXPECT_EQ(FolderState(listFolder), listBefore);
                } else {
                    EXPECT_EQ(ReadFile(path + ".BAK"), list);
                }
            });
        EXPECT_GT(rows, 10);
        if (c.refused) {
            EXPECT_EQ(complete, 0);
            EXPECT_GT(refusedRuns, 0);
        } else {
            EXPECT_GT(complete, 0);
        }
    }
}

} // namespace
} // namespace lk::faults
