// The files a run writes beside the list (--removed, --removed-numbers,
// --counts) and the search's groups (--similar), as processes: a full disk
// and a folder of another user refuse them with status 5, and nothing
// changes; the files take the list's group as a user who may or may not set
// it.
#include "process.hpp"

#include <sys/stat.h>

namespace lk::faults {
namespace {

const std::string kList = "Apfel\r\nBirne\r\n\r\nAPFEL\r\nbirne\r\nKiwi\r\n";
constexpr gid_t kListGroup = 4242;

// The message of a file that could not be written: for --similar the
// groups, else the file of option for the list.
std::string NotSavedText(const std::string& option, const std::string& list,
                         const std::string& target, const std::string& reason)
{
    if (option == "--similar") {
        return "Fehler:\n\nDie Gruppen ähnlicher Einträge konnten nicht in \"" + target +
               "\" geschrieben werden (" + reason + ").\n";
    }
    return "Fehler:\n\nDie " +
           std::string(option == "--counts" ? "Häufigkeiten" : "entfernten Zeilen") +
           " der Datei \"" + list + "\" konnten nicht in die Datei \"" + target +
           "\" geschrieben werden (" + reason + ").\n\nEs wurde nichts verändert.\n";
}

constexpr const char* kFileOptions[] = {"--removed", "--removed-numbers", "--counts", "--similar"};

// Each of the files a run or the search writes, on a disk too full for it:
// status 5, and the list as it was.
TEST(RemovedFaults, AFullDiskForTheFilesChangesNothing)
{
    // Every entry twice for the run's files, and pairs of similar entries
    // for the groups: over a MiB of each.
    std::string duplicates;
    for (int i = 0; i < 90000; ++i) {
        duplicates += "Kunde " + std::to_string(i % 30000) + ";Musterstraße 1;Köln\r\n";
    }
    std::string pairs;
    const std::string address = " Musterstraße 1, 50667 Köln, Telefon 0221 1234567, Kunde seit "
                                "2019, Rechnung per Post, Lieferung an die Hauptadresse";
    for (int i = 0; i < 4000; ++i) {
        const std::string n = std::to_string(i);
        pairs += "Meier Hans " + n + address + "\r\nHans Meier " + n + address + "\r\n";
    }
    for (const std::string option : kFileOptions) {
        SCOPED_TRACE(option);
        Tmpfs fs("1m");
        if (!fs.mounted()) {
            GTEST_SKIP() << "cannot mount a tmpfs here (" << fs.error() << "); needs root";
        }
        test::TempDir dir;
        ASSERT_TRUE(WriteFile(dir.file("liste.txt"), option == "--similar" ? pairs : duplicates));
        const Digest before = HashFile(dir.file("liste.txt"));

        const Result result = RunCli(Launch{{option, fs.file("weg.txt"), "liste.txt"}, dir.path()});
        EXPECT_EQ(result.status, 5);
        EXPECT_EQ(result.err, NotSavedText(option, "liste.txt", fs.file("weg.txt"),
                                           "kein Platz mehr auf dem Datenträger"));
        EXPECT_TRUE(HashFile(dir.file("liste.txt")) == before);
        EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"liste.txt"});
        EXPECT_EQ(Entries(fs.path()), std::vector<std::string>{});
    }
}

TEST(RemovedFaults, AFolderOfAnotherUserChangesNothing)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give files to other users";
    }
    const std::string list = "Meier, Hans\r\nHans Meier\r\nOtto\r\nOtto\r\n";
    for (const std::string option : kFileOptions) {
        SCOPED_TRACE(option);
        test::TempDir base;
        ASSERT_EQ(::chmod(base.path().c_str(), 0755), 0);
        const std::string folder = base.file("ordner");
        const std::string closed = base.file("fremd");
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(closed.c_str(), 0755), 0); // root's: no file of nobody's goes there
        ASSERT_TRUE(WriteFile(folder + "/liste.txt", list));
        ASSERT_EQ(::chown(folder.c_str(), test::kNobody, test::kNogroup), 0);
        ASSERT_EQ(::chown((folder + "/liste.txt").c_str(), test::kNobody, test::kNogroup), 0);

        const Result result =
            RunCli(Launch{{option, closed + "/weg.txt", "liste.txt"}, folder, true});
        EXPECT_EQ(result.status, 5);
        EXPECT_EQ(result.err,
                  NotSavedText(option, "liste.txt", closed + "/weg.txt", "Zugriff verweigert"));
        EXPECT_EQ(ReadFile(folder + "/liste.txt"), list);
        EXPECT_EQ(Entries(folder), std::vector<std::string>{"liste.txt"});
        EXPECT_EQ(Entries(closed), std::vector<std::string>{});
    }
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

} // namespace
} // namespace lk::faults
