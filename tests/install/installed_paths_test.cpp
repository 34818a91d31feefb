// Where an installed program finds its help page and writes the sample list.
#include "about/recording_desktop.hpp"
#include "kobaltsammlung/shell.hpp"
#include "kobaltsammlung/sys.hpp"
#include "sample/sample_list.hpp"
#include "support/temp_dir.hpp"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>

namespace lk {
namespace {

using test::RecordingDesktop;
using test::TempDir;

// ---- the help page -------------------------------------------------------

TEST(InstalledDataFolder, IsShareListenkammBesideTheProgramsBinFolder)
{
    // Each pair maps a program folder, always given with a trailing slash, to the data folder
    // expected beside it: the last component is dropped and "share/listenkamm/" is appended.
    // "/tmp/x//" gives "/tmp/share/listenkamm/", so the doubled slash counts as one and "x" is
    // still dropped, while "/" has nothing to drop and stays at the root.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/usr/bin/", "/usr/share/listenkamm/"},
        {"/usr/local/bin/", "/usr/local/share/listenkamm/"},
        {"/opt/Listen Kamm/bin/", "/opt/Listen Kamm/share/listenkamm/"},
        {"/bin/", "/share/listenkamm/"},
        {"/", "/share/listenkamm/"},
        {"/tmp/x//", "/tmp/share/listenkamm/"},
    };
    for (const auto& [programFolder, expected] : cases) {
        // Streaming the program folder names the failing pair in the test output.
        EXPECT_EQ(InstalledDataFolder(programFolder), expected) << programFolder;
    }
}

TEST(OpenHelpInstalled, ProgramFolderFirstThenTheDataFolderThenTheMessage)
{
    struct Case
    {
        std::vector<std::string> programPages;
        std::vector<std::string> dataPages;
        std::string opened; // "bin/hilfe.htm", ... or "" for the message
    };
    // Traced from the cases: any page in bin/ beats the data folder, even index.htm over a
    // hilfe.htm there; within one folder hilfe.htm wins over index.htm; names with a leading dot
    // are not taken, so that case ends in the message.
    const std::vector<Case> cases = {
        {{"hilfe.htm"}, {"hilfe.htm"}, "bin/hilfe.htm"},
        {{"index.htm"}, {"hilfe.htm"}, "bin/index.htm"},
        {{}, {"hilfe.htm", "index.htm"}, "share/listenkamm/hilfe.htm"},
        {{}, {"index.htm"}, "share/listenkamm/index.htm"},
        {{".hilfe.htm"}, {".index.htm"}, ""},
        {{}, {}, ""},
    };
    for (const Case& c : cases) {
        // A fresh prefix for each case, so pages from an earlier case never answer for this one.
        TempDir prefix;
        ASSERT_EQ(::mkdir(prefix.file("bin").c_str(), 0755), 0);
        // share must exist before share/listenkamm, since mkdir makes one level only and fails on
        // a folder that is already there.
        ASSERT_EQ(::mkdir(prefix.file("share").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(prefix.file("share/listenkamm").c_str(), 0755), 0);
        for (const std::string& name : c.programPages) {
            prefix.write("bin/" + name, "p");
        }
        for (const std::string& name : c.dataPages) {
            prefix.write("share/listenkamm/" + name, "d");
        }
        // With the trailing slash, InstalledDataFolder turns this into prefix/share/listenkamm/,
        // where the data pages were written.
        const std::string programFolder = prefix.path() + "/bin/";
        RecordingDesktop desktop;
        // An empty given path leaves the two folders as the only places to search.
        OpenHelpIn(desktop, "", true, programFolder, InstalledDataFolder(programFolder));
        // An empty expected page means the desktop recorded a single info event with kHelpNotFound
        // and opened nothing.
        if (c.opened.empty()) {
            EXPECT_EQ(desktop.events,
                      std::vector<std::string>{"info " + std::string(kHelpNotFound)});
        } else {
            // Otherwise the page is opened by its desktop address first, and only then is
            // kHelpAnnounced shown.
            EXPECT_EQ(desktop.events,
                      (std::vector<std::string>{"open " + DesktopAddress(prefix.file(c.opened)),
                                                "info " + std::string(kHelpAnnounced)}));
        }
    }
}

TEST(OpenHelpInstalled, AnExistingGivenPathStillWinsAndNoDataFolderMeansNone)
{
    TempDir prefix;
    const std::string own = prefix.write("eigene.htm", "e");
    prefix.write("hilfe.htm", "h");
    RecordingDesktop desktop;
    // The given page exists, so it opens even though the data folder holds hilfe.htm; the program
    // folder "leer/" is never created.
    OpenHelpIn(desktop, own, false, prefix.path() + "/leer/", prefix.path() + "/");
    // A given path that does not exist falls back to the folders, and the data folder's hilfe.htm
    // opens.
    OpenHelpIn(desktop, prefix.file("fehlt.htm"), false, prefix.path() + "/leer/",
               prefix.path() + "/");
    // An empty data folder is not searched at all, so with no given page only the message is left.
    OpenHelpIn(desktop, "", false, prefix.path() + "/leer/", "");
    EXPECT_EQ(desktop.events,
              (std::vector<std::string>{"open " + DesktopAddress(own),
                                        "open " + DesktopAddress(prefix.file("hilfe.htm")),
                                        "info " + std::string(kHelpNotFound)}));
}

// ---- the documents folder ------------------------------------------------

class Environment
{
public:
    std::map<std::string, std::string> values;
    // The returned lookup captures this, so the Environment must outlive every use of it; a name
    // absent from the map reads as unset (nullopt), which differs from a value set to "".
    EnvironmentLookup lookup() const
    {
        return [this](const std::string& name) -> std::optional<std::string> {
            const auto it = values.find(name);
            return it == values.end() ? std::nullopt : std::optional<std::string>(it->second);
        };
    }
};

TEST(DocumentsFolder, FollowsUserDirsElseTheHomeFolder)
{
    struct Case
    {
        std::string name;
        std::string userDirs; // content of user-dirs.dirs; "-" for no file
        std::string expected; // relative to the home folder
    };
    // From the cases: only a quoted value that starts with "$HOME/" or is absolute counts, the
    // last matching line wins, leading blanks are skipped and \" becomes a quote; any value naming
    // a folder that does not exist falls back to the home folder, which an empty expected stands
    // for.
    const std::vector<Case> cases = {
        {"home-relative",
         "# comment\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
         "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n",
         "Dokumente/"},
        {"absolute", "XDG_DOCUMENTS_DIR=\"@/Ablage\"\n", "Ablage/"},
        {"last line wins", "XDG_DOCUMENTS_DIR=\"$HOME/Alt\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"",
         "Dokumente/"},
        {"escaped quote and blank", "  XDG_DOCUMENTS_DIR=\"$HOME/Meine \\\"Listen\\\"\"\n",
         "Meine \"Listen\"/"},
        {"the home folder itself", "XDG_DOCUMENTS_DIR=\"$HOME/\"\n", ""},
        {"no entry", "XDG_MUSIC_DIR=\"$HOME/Musik\"\n", ""},
        {"no file", "-", ""},
        {"missing folder", "XDG_DOCUMENTS_DIR=\"$HOME/Gibtsnicht\"\n", ""},
        {"relative value", "XDG_DOCUMENTS_DIR=\"Dokumente\"\n", ""},
        {"unquoted", "XDG_DOCUMENTS_DIR=$HOME/Dokumente\n", ""},
        {"$HOMEX is no home", "XDG_DOCUMENTS_DIR=\"$HOMEDokumente\"\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir home;
        // "Gibtsnicht" is left out on purpose so that the missing-folder case has nothing to find;
        // .config holds the file the case writes.
        for (const char* folder : {"Dokumente", "Ablage", "Alt", "Meine \"Listen\"", ".config"}) {
            ASSERT_EQ(::mkdir(home.file(folder).c_str(), 0755), 0);
        }
        if (c.userDirs != "-") {
            std::string text = c.userDirs;
            // Only the first '@' is replaced, which is enough for the one absolute case.
            if (const size_t at = text.find('@'); at != std::string::npos) {
                text.replace(at, 1, home.path());
            }
            home.write(".config/user-dirs.dirs", text);
        }
        Environment env;
        // Only HOME is set, so XDG_CONFIG_HOME reads as unset and the file under $HOME/.config is
        // the one read.
        env.values["HOME"] = home.path();
        EXPECT_EQ(DocumentsFolder(env.lookup()), home.path() + "/" + c.expected);
    }
}

TEST(DocumentsFolder, ReadsXdgConfigHomeWhenItIsAbsolute)
{
    TempDir home;
    TempDir config;
    ASSERT_EQ(::mkdir(home.file("Dokumente").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(home.file("Docs").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(home.file(".config").c_str(), 0755), 0);
    home.write(".config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
    config.write("user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");

    Environment env;
    env.values["HOME"] = home.path();
    env.values["XDG_CONFIG_HOME"] = config.path();
    // An absolute XDG_CONFIG_HOME replaces $HOME/.config, so its Dokumente wins over the home
    // file's Docs.
    EXPECT_EQ(DocumentsFolder(env.lookup()), home.path() + "/Dokumente/");
    // A relative or empty XDG_CONFIG_HOME is ignored and the home file's Docs comes back.
    env.values["XDG_CONFIG_HOME"] = "relativ";
    EXPECT_EQ(DocumentsFolder(env.lookup()), home.path() + "/Docs/");
    env.values["XDG_CONFIG_HOME"] = "";
    EXPECT_EQ(DocumentsFolder(env.lookup()), home.path() + "/Docs/");
}

TEST(DocumentsFolder, WithoutHomeTakesTheUserDatabase)
{
    Environment env;
    // Without HOME the folder depends on the account running the test, so only its shape is
    // checked: absolute and ending in a slash.
    const std::string folder = DocumentsFolder(env.lookup());
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.front(), '/');
    EXPECT_EQ(folder.back(), '/');
}

// ---- the sample list when installed --------------------------------------

class Host : public SampleListHost
{
public:
    // Starts as "(kein)" so an unchanged label shows that no file was chosen.
    std::string label = "(kein)";
    // Every callback appends here in call order, so a whole sequence can be compared at once.
    std::vector<std::string> log;
    void Beep() override { log.push_back("beep"); }
    void SetStartEnabled(bool enabled) override { log.push_back(enabled ? "on" : "off"); }
    void SetFileLabel(const std::string& path) override
    {
        label = path;
        log.push_back("chosen");
    }
    void UpdateStartButton() override { log.push_back("update"); }
    void ShowMessage(const std::string& text, MessageIcon) override
    {
        log.push_back("message " + text);
    }
};

// Globals because RefuseInFolder goes into sys::Current().open as a plain function pointer and
// cannot capture; each test sets all three before installing it.
int (*g_realOpen)(const char*, int, mode_t) = nullptr;
std::string g_refusedFolder;
int g_refusal = 0;

// Refuses to create files in g_refusedFolder with g_refusal.
int RefuseInFolder(const char* path, int flags, mode_t mode)
{
    const std::string p = path;
    // Only creating opens under the folder prefix fail; reads and opens elsewhere go to the real
    // open. The trailing slash in the prefix keeps a sibling such as "bin2" out.
    if ((flags & O_CREAT) != 0 && p.starts_with(g_refusedFolder)) {
        errno = g_refusal;
        return -1;
    }
    return g_realOpen(path, flags, mode);
}

TEST(SampleListInstalled, AnUnwritableProgramFolderSendsTheListToTheDocumentsFolder)
{
    struct Case
    {
        std::string name;
        bool accessAllows;
        int refusal; // 0: the program folder takes the file
        bool toDocuments;
    };
    // accessAllows is the access check's answer and refusal the errno that creating a file in the
    // program folder meets; any denial by the check, EACCES, EPERM or EROFS sends the list to the
    // documents folder.
    const std::vector<Case> cases = {
        {"writable", true, 0, false},
        {"access denies", false, 0, true},
        {"create refused", true, EACCES, true},
        {"not permitted", true, EPERM, true},
        {"read-only file system", true, EROFS, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir program;
        TempDir documents;
        // Taken before any replacement, so RefuseInFolder forwards to the real open and not to
        // itself.
        g_realOpen = sys::RealOps().open;
        g_refusedFolder = program.path() + "/";
        g_refusal = c.refusal;
        Host host;
        // A fixed seed, the same in every case.
        UniformRandom random(7);
        std::vector<std::string> checked;
        bool written = false;
        {
            sys::ScopedOps restore;
            if (c.refusal != 0) {
                sys::Current().open = RefuseInFolder;
            }
            written = WriteSampleList(
                host, program.path() + "/", documents.path() + "/",
                [&](const std::string& folder) {
                    checked.push_back(folder);
                    return c.accessAllows;
                },
                random);
        }
        ASSERT_TRUE(written);
        // The access check is asked once, and only about the program folder, even when the file
        // ends up in documents.
        EXPECT_EQ(checked, std::vector<std::string>{program.path() + "/"});
        const TempDir& target = c.toDocuments ? documents : program;
        const TempDir& other = c.toDocuments ? program : documents;
        EXPECT_EQ(host.label, target.file("BeispielListe.txt"));
        // The same sequence whichever folder took the file: the redirect adds no call to the host.
        EXPECT_EQ(host.log, (std::vector<std::string>{"beep", "off", "chosen", "update", "beep"}));
        // At least 3000 * 55 = 165000 bytes.
        EXPECT_GE(TempDir::read(target.file("BeispielListe.txt")).size(), 3000u * 55u);
        // The folder not chosen is left empty, with no partial file in it.
        EXPECT_EQ(other.entryCount(), 0u);
    }
}

TEST(SampleListInstalled, OtherFailuresAndAFailingDocumentsFolderAreReported)
{
    // A full disk is no reason to write elsewhere; a refused documents folder
    // is reported with its own path.
    struct Case
    {
        std::string name;
        bool accessAllows;
        bool refuseDocumentsToo;
        int refusal;
        std::string reportedFolder; // "program" or "documents"
    };
    // ENOSPC in the program folder is reported there without trying documents; once documents is
    // refused as well, its path is the one reported.
    const std::vector<Case> cases = {
        {"disk full", true, false, ENOSPC, "program"},
        {"both refused", true, true, EACCES, "documents"},
        {"access denies, documents refused", false, true, EACCES, "documents"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        ASSERT_EQ(::mkdir(root.file("bin").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(root.file("Dokumente").c_str(), 0755), 0);
        g_realOpen = sys::RealOps().open;
        // The root prefix covers both bin/ and Dokumente/, so both folders refuse.
        g_refusedFolder = c.refuseDocumentsToo ? root.path() + "/" : root.path() + "/bin/";
        g_refusal = c.refusal;
        Host host;
        UniformRandom random(3);
        // Starts as true so that EXPECT_FALSE shows WriteSampleList really returned false.
        bool written = true;
        {
            sys::ScopedOps restore;
            sys::Current().open = RefuseInFolder;
            written = WriteSampleList(
                host, root.path() + "/bin/", root.path() + "/Dokumente/",
                [&](const std::string&) { return c.accessAllows; }, random);
        }
        EXPECT_FALSE(written);
        EXPECT_EQ(host.label, "(kein)");
        // The fourth entry is the message; the three before it are not checked here.
        ASSERT_EQ(host.log.size(), 4u);
        const std::string folder = c.reportedFolder == "program" ? "bin" : "Dokumente";
        EXPECT_NE(host.log[3].find(root.path() + "/" + folder + "/BeispielListe.txt"),
                  std::string::npos)
            << host.log[3];
        // The message carries the system's text for the same errno that open was made to set.
        EXPECT_NE(host.log[3].find(SystemErrorText(c.refusal)), std::string::npos);
    }
}

TEST(SampleListInstalled, FolderWritableAsksTheSystem)
{
    TempDir dir;
    // An existing temporary folder counts as writable and a path that does not exist does not.
    EXPECT_TRUE(FolderWritable(dir.path()));
    EXPECT_FALSE(FolderWritable(dir.file("fehlt")));
}

} // namespace
} // namespace lk
