// Writing the removed lines (--removed, --removed-numbers) and the counts
// (--counts): a run either ends complete (the files of removed lines and
// counts right, the list filtered, its backup made) or has changed nothing
// at all, a file it was to replace included.
// In-process, every call of the whole command line's run failed in turn,
// and a pipe whose reader has gone; as processes, see
// removed_process_test.cpp.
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
    // "WEG/" stands for the folder of removed lines, "ZEIGER" for the user's
    // link to WEG/weg.txt beside it, "FD" for an open descriptor's name
    // (/dev/fd/N) of a file that takes what is written into it.
    struct Case
    {
        const char* label;
        std::vector<std::string> options;
        std::vector<std::pair<std::string, std::string>> written; // name in WEG (or FD), content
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
        {"the counts of a dry run",
         {"-n", "--counts", "WEG/anzahl.csv"},
         {{"anzahl.csv", kCounts}},
         true},
        // Replaced where the link leads; the link stays.
        {"an existing file behind a link, forced",
         {"--force", "--removed-numbers", "ZEIGER"},
         {{"weg.txt", kNumbered}},
         false},
        // Written into as it is, once the files are written.
        {"a descriptor and a file",
         {"--removed", "FD", "--counts", "WEG/anzahl.csv"},
         {{"FD", kRemoved}, {"anzahl.csv", kCounts}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        test::TempDir dir;
        const std::string listFolder = dir.file("liste");
        const std::string wegFolder = dir.file("weg");
        const std::string list = listFolder + "/liste.txt";
        const std::string link = dir.file("zeiger");
        const int descriptor = ::memfd_create("weg", MFD_CLOEXEC);
        ASSERT_GE(descriptor, 0);
        std::vector<std::string> args;
        for (std::string option : c.options) {
            if (option.starts_with("WEG/")) {
                option.replace(0, 3, wegFolder);
            }
            args.push_back(option == "ZEIGER" ? link
                           : option == "FD"   ? "/dev/fd/" + std::to_string(descriptor)
                                              : option);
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
                ::unlink(link.c_str());
                ASSERT_EQ(::mkdir(listFolder.c_str(), 0755), 0);
                ASSERT_EQ(::mkdir(wegFolder.c_str(), 0755), 0);
                ASSERT_TRUE(WriteFile(list, kList, 0640));
                ASSERT_EQ(::chown(list.c_str(), ::geteuid(), kListGroup), 0);
                ASSERT_TRUE(WriteFile(wegFolder + "/weg.txt", kOld, 0644));
                ASSERT_EQ(::symlink((wegFolder + "/weg.txt").c_str(), link.c_str()), 0);
                ASSERT_EQ(::ftruncate(descriptor, 0), 0);
                ASSERT_EQ(::lseek(descriptor, 0, SEEK_SET), 0);
                listBefore = FolderState(listFolder);
                wegBefore = FolderState(wegFolder);
            },
            [&] { return RunInProcess(args); },
            [&](const FailedCall& call, const CliRun& run) {
                struct stat linked = {};
                EXPECT_EQ(::lstat(link.c_str(), &linked), 0);
                EXPECT_TRUE(S_ISLNK(linked.st_mode)) << "the link stays a link";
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
                    if (name == "FD") {
                        std::string got(content.size() + 1, '\0');
                        const ssize_t n = ::pread(descriptor, got.data(), got.size(), 0);
                        got.resize(n > 0 ? static_cast<size_t>(n) : 0);
                        EXPECT_EQ(got, content);
                        continue;
                    }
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
        ::close(descriptor);
        EXPECT_GT(rows, 30);
        std::cout << "[ rows ] " << c.label << ": " << rows << " (" << complete << " complete)\n";
        EXPECT_GT(complete, 0);
        EXPECT_GT(refused, 0);
    }
}

// Killed before any call, a run with its files, or the search with its
// groups, leaves every file whole: the list, the file replaced and the files
// made, each old or new (or not yet there); what the kill leaves under a
// hidden name stays hidden.
TEST(RemovedFaults, KilledBeforeEveryCallEveryFileIsWhole)
{
    const std::string similarList = "Meier, Hans\r\nOtto\r\nHans Meier\r\n";
    const std::string groups =
        "Gruppe;Zeile;Methode;Inhalt\r\n1;1;Wörter;Meier, Hans\r\n1;3;Wörter;Hans Meier\r\n";
    struct Case
    {
        const char* label;
        std::vector<std::string> options; // "WEG/" stands for the folder of the files
        std::string list;                 // the list before, and after a complete run
        std::string after;
        std::vector<std::pair<std::string, std::string>> written; // name in WEG, when complete
    };
    const Case cases[] = {
        {"removed lines over a file, and counts",
         {"--force", "--removed", "WEG/weg.txt", "--counts", "WEG/anzahl.csv"},
         kList,
         kFiltered,
         {{"weg.txt", kRemoved}, {"anzahl.csv", kCounts}}},
        {"the groups over a file",
         {"--force", "--similar", "WEG/weg.txt"},
         similarList,
         similarList,
         {{"weg.txt", groups}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        test::TempDir dir;
        const std::string wegFolder = dir.file("weg");
        const std::string list = dir.file("liste.txt");
        std::vector<std::string> args;
        for (std::string option : c.options) {
            if (option.starts_with("WEG/")) {
                option.replace(0, 3, wegFolder);
            }
            args.push_back(option);
        }
        args.push_back(list);
        const int rows = ForEachKilledCall(
            [&] {
                std::filesystem::remove_all(wegFolder);
                ::unlink((list + ".BAK").c_str());
                ASSERT_EQ(::mkdir(wegFolder.c_str(), 0755), 0);
                ASSERT_TRUE(WriteFile(list, c.list, 0644));
                ASSERT_TRUE(WriteFile(wegFolder + "/weg.txt", kOld, 0644));
            },
            [&] { RunInProcess(args); },
            [&](const FailedCall&) {
                const std::string now = ReadFile(list);
                EXPECT_TRUE(now == c.list || now == c.after) << now;
                for (const auto& [name, content] : c.written) {
                    const std::string path = wegFolder + "/" + name;
                    const std::string there =
                        test::TempDir::exists(path) ? ReadFile(path) : std::string("<fehlt>");
                    const std::string before = name == "weg.txt" ? kOld : "<fehlt>";
                    EXPECT_TRUE(there == before || there == content) << name << ": " << there;
                }
                for (const std::string& name : Entries(wegFolder)) {
                    const bool known =
                        std::any_of(c.written.begin(), c.written.end(),
                                    [&name](const auto& file) { return file.first == name; });
                    EXPECT_TRUE(known || name.starts_with(".")) << name;
                }
            },
            24);
        EXPECT_GT(rows, 10);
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
        std::string written;              // WEG/<target> before, and after a complete run
        bool similar;                     // the search, which changes no list
        bool refused = false;             // no run completes; without a failure it ends with 5
        std::string target = "weg.txt";
    };
    const Case cases[] = {
        {"the groups over an existing file",
         {"--force", "--similar", "WEG/weg.txt"},
         list,
         groups,
         true},
        {"the groups into a new file",
         {"--similar", "WEG/neu.csv"},
         list,
         groups,
         true,
         false,
         "neu.csv"},
        // Replaced where the link leads; the link stays.
        {"the groups over a file behind a link",
         {"--force", "--similar", "WEG/zeiger"},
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
                ASSERT_EQ(::symlink("weg.txt", (wegFolder + "/zeiger").c_str()), 0);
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
                EXPECT_EQ(ReadFile(wegFolder + "/" + c.target), c.written);
                struct stat linked = {};
                EXPECT_EQ(::lstat((wegFolder + "/zeiger").c_str(), &linked), 0);
                EXPECT_TRUE(S_ISLNK(linked.st_mode)) << "the link stays a link";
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
