// Links another user planted where the files a run writes beside the list
// are to go, and where --undo looks for the list. These names are opened
// through the kernel, as the list is: with fs.protected_symlinks, another
// user's link in a shared sticky folder is not followed, so the file it
// leads to is neither read, written, replaced nor created. The run is
// refused as the kernel refuses "echo > link": nothing is written.
#include "fault_table.hpp"
#include "process.hpp"
#include "protected_symlinks.hpp"

namespace lk::faults {
namespace {

const std::string kList = "Meier, Hans\r\nOtto\r\nOTTO\r\nHans Meier\r\n";
const std::string kFiltered = "Meier, Hans\r\nOtto\r\nHans Meier\r\n";
const std::string kSecret = "nicht überschreiben\n";
constexpr uid_t kStranger = 4242;

struct Outside
{
    std::string bytes;
    mode_t mode = 0;
    uid_t owner = 0;
    bool operator==(const Outside&) const = default;
};

Outside Look(const std::string& path)
{
    struct stat st = {};
    if (::lstat(path.c_str(), &st) != 0) {
        return {"<fehlt>"};
    }
    return {ReadFile(path), static_cast<mode_t>(st.st_mode & 07777), st.st_uid};
}

// A base folder all may enter; in it the user's (nobody's) private folder
// with the list and a private file, and root's shared sticky folder, where
// a stranger plants links to the private file and to a name beside it.
class Planted
{
public:
    Planted()
    {
        EXPECT_EQ(::chmod(base_.path().c_str(), 0755), 0);
        own = base_.file("eigenes");
        shared = base_.file("gemeinsam");
        EXPECT_EQ(::mkdir(own.c_str(), 0700), 0);
        EXPECT_EQ(::chown(own.c_str(), kNobody, kNogroup), 0);
        EXPECT_EQ(::mkdir(shared.c_str(), 0755), 0);
        EXPECT_EQ(::chmod(shared.c_str(), 01777), 0);
        Own("liste.txt", kList);
        Own("geheim.txt", kSecret);
        Link("weg.txt", own + "/geheim.txt", kStranger);
        Link("neu.txt", own + "/neu.txt", kStranger); // leads nowhere yet
    }

    void Own(const std::string& name, const std::string& bytes) const
    {
        const std::string path = own + "/" + name;
        EXPECT_TRUE(WriteFile(path, bytes, 0600));
        EXPECT_EQ(::chown(path.c_str(), kNobody, kNogroup), 0);
    }
    void Link(const std::string& name, const std::string& target, uid_t owner) const
    {
        const std::string path = shared + "/" + name;
        EXPECT_EQ(::symlink(target.c_str(), path.c_str()), 0);
        EXPECT_EQ(::lchown(path.c_str(), owner, owner), 0);
    }

    std::string own;
    std::string shared;

private:
    test::TempDir base_;
};

#define NEEDS_PROTECTED_LINKS(protection)                                                          \
    if (::geteuid() != 0) {                                                                        \
        GTEST_SKIP() << "needs root to act as three users";                                        \
    }                                                                                              \
    if (!(protection).on()) {                                                                      \
        GTEST_SKIP() << "fs.protected_symlinks cannot be set to 1 here";                           \
    }

TEST(PlantedOutputLink, AnotherUsersLinkInAStickyFolderIsNeverFollowed)
{
    ProtectedSymlinks protection;
    NEEDS_PROTECTED_LINKS(protection);
    struct Case
    {
        std::vector<std::string> options; // "GEMEINSAM/" stands for the shared folder
        const char* what;                 // the start of the message
    };
    const Case cases[] = {
        {{"--removed", "GEMEINSAM/weg.txt"}, "Fehler:\n\nDie entfernten Zeilen der Datei"},
        {{"--force", "--removed", "GEMEINSAM/weg.txt"}, "Fehler:\n\nDie entfernten Zeilen"},
        {{"-n", "--removed", "GEMEINSAM/weg.txt"}, "Fehler:\n\nDie entfernten Zeilen"},
        {{"--removed-numbers", "GEMEINSAM/weg.txt"}, "Fehler:\n\nDie entfernten Zeilen"},
        {{"-n", "--removed-numbers", "GEMEINSAM/weg.txt"}, "Fehler:\n\nDie entfernten Zeilen"},
        {{"--counts", "GEMEINSAM/weg.txt"}, "Fehler:\n\nDie Häufigkeiten"},
        {{"-n", "--counts", "GEMEINSAM/weg.txt"}, "Fehler:\n\nDie Häufigkeiten"},
        {{"--similar", "GEMEINSAM/weg.txt"}, "Fehler:\n\nDie Gruppen"},
        {{"--force", "--similar", "GEMEINSAM/weg.txt"}, "Fehler:\n\nDie Gruppen"},
        // A link to a name where nothing is yet: nothing is made there.
        {{"--removed", "GEMEINSAM/neu.txt"}, "Fehler:\n\nDie entfernten Zeilen"},
        {{"--removed-numbers", "GEMEINSAM/neu.txt"}, "Fehler:\n\nDie entfernten Zeilen"},
        {{"--counts", "GEMEINSAM/neu.txt"}, "Fehler:\n\nDie Häufigkeiten"},
        {{"--similar", "GEMEINSAM/neu.txt"}, "Fehler:\n\nDie Gruppen"},
    };
    for (const Case& c : cases) {
        const std::string label = testing::PrintToString(c.options);
        SCOPED_TRACE(label);
        Planted planted;
        std::vector<std::string> args;
        for (std::string option : c.options) {
            if (option.starts_with("GEMEINSAM/")) {
                option.replace(0, 9, planted.shared);
            }
            args.push_back(option);
        }
        args.push_back("liste.txt");
        const Outside secret = Look(planted.own + "/geheim.txt");

        const Result result = RunCli(Launch{args, planted.own, true});
        EXPECT_EQ(result.status, 5) << result.err;
        EXPECT_TRUE(result.err.starts_with(c.what)) << result.err;
        EXPECT_NE(result.err.find("(Zugriff verweigert)"), std::string::npos) << result.err;
        EXPECT_TRUE(Look(planted.own + "/geheim.txt") == secret);
        EXPECT_EQ(ReadFile(planted.own + "/liste.txt"), kList);
        EXPECT_EQ(Entries(planted.own), (std::vector<std::string>{"geheim.txt", "liste.txt"}));
        EXPECT_EQ(Entries(planted.shared), (std::vector<std::string>{"neu.txt", "weg.txt"}));
    }
}

// The user's own links in the same folder are followed, as the kernel
// follows them: the file is replaced where it lives, or made there.
TEST(PlantedOutputLink, TheUsersOwnLinkIsFollowed)
{
    ProtectedSymlinks protection;
    NEEDS_PROTECTED_LINKS(protection);
    Planted planted;
    planted.Own("alt.txt", kSecret);
    planted.Link("mein-alt.txt", planted.own + "/alt.txt", kNobody);
    planted.Link("mein-neu.txt", planted.own + "/neu.csv", kNobody);

    const Result result = RunCli(Launch{{"--force", "--removed", planted.shared + "/mein-alt.txt",
                                         "--counts", planted.shared + "/mein-neu.txt", "liste.txt"},
                                        planted.own,
                                        true});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(ReadFile(planted.own + "/alt.txt"), "OTTO\r\n");
    EXPECT_EQ(ReadFile(planted.own + "/neu.csv"), "Anzahl;Zeile;Inhalt\r\n2;2;Otto\r\n");
    EXPECT_EQ(ReadFile(planted.own + "/liste.txt"), kFiltered);
    EXPECT_EQ(Look(planted.own + "/neu.csv").owner, kNobody);
}

// root is no exception: a stranger's link to a file in a folder only root
// may enter is not followed either.
TEST(PlantedOutputLink, RootDoesNotFollowItEither)
{
    ProtectedSymlinks protection;
    NEEDS_PROTECTED_LINKS(protection);
    Planted planted;
    const std::string closed = planted.own + "/../wurzel";
    ASSERT_EQ(::mkdir(closed.c_str(), 0700), 0);
    ASSERT_TRUE(WriteFile(closed + "/geheim.txt", kSecret, 0600));
    planted.Link("wurzel.txt", closed + "/geheim.txt", kStranger);
    ASSERT_TRUE(WriteFile(closed + "/liste.txt", kList, 0600));

    for (const char* option : {"--removed", "--removed-numbers", "--counts", "--similar"}) {
        SCOPED_TRACE(option);
        const Result result = RunCli(Launch{
            {"--force", option, planted.shared + "/wurzel.txt", "liste.txt"}, closed, false});
        EXPECT_EQ(result.status, 5) << result.err;
        EXPECT_NE(result.err.find("(Zugriff verweigert)"), std::string::npos) << result.err;
        EXPECT_TRUE(Look(closed + "/geheim.txt") == (Outside{kSecret, 0600, 0}));
        EXPECT_EQ(ReadFile(closed + "/liste.txt"), kList);
        EXPECT_EQ(Entries(closed), (std::vector<std::string>{"geheim.txt", "liste.txt"}));
    }
}

// --undo through a stranger's link to the user's list is refused, as a run
// through it is, for the reason the kernel gives; through the list's own
// name it swaps list and backup.
TEST(PlantedOutputLink, UndoThroughAnotherUsersLinkIsRefusedLikeARun)
{
    ProtectedSymlinks protection;
    NEEDS_PROTECTED_LINKS(protection);
    Planted planted;
    ASSERT_EQ(RunCli(Launch{{"liste.txt"}, planted.own, true}).status, 0);
    planted.Link("kunden.txt", planted.own + "/liste.txt", kStranger);
    const std::vector<EntryState> before = FolderState(planted.own);

    const Result undo =
        RunCli(Launch{{"--undo", planted.shared + "/kunden.txt"}, planted.own, true});
    EXPECT_EQ(undo.status, 5) << undo.err;
    EXPECT_NE(undo.err.find("(Zugriff verweigert)"), std::string::npos) << undo.err;
    EXPECT_EQ(FolderState(planted.own), before);
    const Result run = RunCli(Launch{{planted.shared + "/kunden.txt"}, planted.own, true});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err, "Datei nicht gefunden! (Zugriff verweigert)\n");
    EXPECT_EQ(FolderState(planted.own), before);

    const Result own = RunCli(Launch{{"--undo", "liste.txt"}, planted.own, true});
    EXPECT_EQ(own.status, 0) << own.err;
    EXPECT_EQ(ReadFile(planted.own + "/liste.txt"), kList);
    EXPECT_EQ(ReadFile(planted.own + "/liste.txt.BAK"), kFiltered);
}

} // namespace
} // namespace lk::faults
