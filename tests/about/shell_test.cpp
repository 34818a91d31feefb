/*
 * Tests how targets are turned into desktop addresses and handed on: host names get https,
 * existing schemes stay, and file paths become percent-encoded file URLs. The help-page search is
 * checked against temporary folders through a recording desktop: a given existing page first, then
 * hilfe.htm, then index.htm in the program folder, else a not-found message, with an optional
 * announcement only after a page has been opened.
 */
#include "kobaltsammlung/files.hpp"
#include "kobaltsammlung/shell.hpp"
#include "recording_desktop.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace lk {
namespace {

using test::RecordingDesktop;
using test::TempDir;

TEST(DesktopAddress, HostsBecomeHttpsFilesBecomeFileUrlsSchemesStay)
{
    struct Case
    {
        const char* target;
        const char* url;
    };
    // Spaces, hash and question marks and non-ASCII letters in file paths are percent-encoded, the
    // umlaut as its two UTF-8 bytes; the mail link keeps its spaces as they are.
    const Case cases[] = {
        {"www.tannwerk.example", "https://www.tannwerk.example"},
        {"www.tannwerk.example/ueber_tannwerk.htm",
         "https://www.tannwerk.example/ueber_tannwerk.htm"},
        {"https://www.funkblatt.example/a?b=c", "https://www.funkblatt.example/a?b=c"},
        {"mailto:support@tannwerk.example?subject=Listenkamm (V1.1.4) unter Linux 6.1.0",
         "mailto:support@tannwerk.example?subject=Listenkamm (V1.1.4) unter Linux 6.1.0"},
        {"/opt/listenkamm/hilfe.htm", "file:///opt/listenkamm/hilfe.htm"},
        {"/home/anna/Meine Listen/hilfe#1.htm", "file:///home/anna/Meine%20Listen/hilfe%231.htm"},
        {"/tmp/Müller?.htm", "file:///tmp/M%C3%BCller%3F.htm"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DesktopAddress(c.target), c.url) << c.target;
    }
}

TEST(DesktopAddress, RelativePathOfAnExistingFileBecomesAbsoluteFileUrl)
{
    TempDir dir;
    dir.write("hilfe.htm", "<html></html>");
    const std::string saved = std::filesystem::current_path().string();
    // The relative name is resolved against the working directory at call time, so both calls run
    // inside the temporary folder.
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    const std::string existing = DesktopAddress("hilfe.htm");
    const std::string missing = DesktopAddress("fehlt.htm");
    // The directory is restored before the checks, so the rest of the run does not depend on the
    // temporary folder.
    ASSERT_EQ(::chdir(saved.c_str()), 0);

    EXPECT_EQ(existing, DesktopAddress(dir.file("hilfe.htm")));
    EXPECT_EQ(existing.rfind("file:///", 0), 0u);
    // A relative name with no matching file is taken for a host name and gets https.
    EXPECT_EQ(missing, "https://fehlt.htm");
}

TEST(ShellOpen, HandsTheDesktopAddressOnOnceAndSaysNothing)
{
    RecordingDesktop desktop;
    ShellOpen(desktop, "www.tannwerk.example");
    ShellOpen(desktop, "mailto:a@b.example?subject=x y");
    ASSERT_EQ(desktop.opened.size(), 2u);
    EXPECT_EQ(desktop.opened[0].url, "https://www.tannwerk.example");
    EXPECT_EQ(desktop.opened[1].url, "mailto:a@b.example?subject=x y");
    // Handing an address on shows no message of its own.
    EXPECT_TRUE(desktop.messages.empty());
}

TEST(SiteLinks, MakerAndPartnerSitesOpenTheirHomePages)
{
    RecordingDesktop desktop;
    OpenMakerSite(desktop);
    OpenPartnerSite(desktop);
    ASSERT_EQ(desktop.opened.size(), 2u);
    EXPECT_EQ(desktop.opened[0].url, "https://www.tannwerk.example");
    EXPECT_EQ(desktop.opened[1].url, "https://www.funkblatt.example");
}

class OpenHelpTest : public ::testing::Test
{
protected:
    // The trailing slash lets OpenHelpIn append page names directly to the folder.
    std::string folder() const { return dir.path() + "/"; }
    // Expected addresses are built by the same conversion as the code under test, so only the
    // choice of page is compared.
    std::string fileUrl(const std::string& name) const { return DesktopAddress(dir.file(name)); }

    TempDir dir;
    RecordingDesktop desktop;
};

TEST_F(OpenHelpTest, ProgramFolderPagesInOrderThenTheNotFoundMessage)
{
    struct Case
    {
        bool hilfe;
        bool index;
        std::vector<std::string> events;
    };
    const std::string notFound = "info Die Online-Hilfe konnte leider nicht gefunden werden ...";
    // hilfe.htm wins over index.htm, index.htm is the fallback, and with neither the only event is
    // the not-found message.
    const std::vector<Case> cases = {
        {true, true, {"open " + fileUrl("hilfe.htm")}},
        {true, false, {"open " + fileUrl("hilfe.htm")}},
        {false, true, {"open " + fileUrl("index.htm")}},
        {false, false, {notFound}},
    };
    for (const Case& c : cases) {
        // Both pages are removed before each case; removing a file that is not there just returns
        // false.
        std::filesystem::remove(dir.file("hilfe.htm"));
        std::filesystem::remove(dir.file("index.htm"));
        if (c.hilfe) {
            dir.write("hilfe.htm", "h");
        }
        if (c.index) {
            dir.write("index.htm", "i");
        }
        // The fixture desktop is shared by all cases, so its log is cleared each time.
        desktop.events.clear();
        OpenHelpIn(desktop, "", false, folder());
        EXPECT_EQ(desktop.events, c.events) << c.hilfe << c.index;
    }
}

TEST_F(OpenHelpTest, AGivenPathWinsWhenItExistsElseTheProgramFolderIsSearched)
{
    const std::string own = dir.write("eigene hilfe.htm", "e");
    dir.write("index.htm", "i");

    OpenHelpIn(desktop, own, false, folder());
    // A given path that does not exist falls back to the folder search, which finds index.htm.
    OpenHelpIn(desktop, dir.file("weg.htm"), false, folder());
    // A folder or a hidden file is no help page.
    OpenHelpIn(desktop, dir.path(), false, folder());
    EXPECT_EQ(desktop.events, (std::vector<std::string>{"open " + fileUrl("eigene hilfe.htm"),
                                                        "open " + fileUrl("index.htm"),
                                                        "open " + fileUrl("index.htm")}));
}

TEST_F(OpenHelpTest, AnnouncementFollowsTheOpenedPageOnlyWhenAsked)
{
    dir.write("hilfe.htm", "h");
    // With the announce flag, the message comes after the page has been handed on.
    OpenHelpIn(desktop, "", true, folder());
    EXPECT_EQ(desktop.events,
              (std::vector<std::string>{"open " + fileUrl("hilfe.htm"),
                                        "info HTML-Hilfetext wurde an den Standard-Browser "
                                        "geschickt ..."}));

    desktop.events.clear();
    OpenHelpIn(desktop, "", false, folder());
    EXPECT_EQ(desktop.events, std::vector<std::string>{"open " + fileUrl("hilfe.htm")});
}

TEST_F(OpenHelpTest, NoAnnouncementWhenThePageIsMissing)
{
    // A dotted name is a different file, so hilfe.htm counts as missing and no page is found; the
    // announcement is not shown then.
    dir.write(".hilfe.htm", "versteckt");
    OpenHelpIn(desktop, "", true, folder());
    EXPECT_TRUE(desktop.opened.empty());
    EXPECT_EQ(desktop.messages,
              std::vector<std::string>{"Die Online-Hilfe konnte leider nicht gefunden werden ..."});
}

TEST(OpenHelp, SearchesTheFolderOfTheRunningProgram)
{
    // The tests' own folder holds no help page; a page passed by path opens.
    RecordingDesktop desktop;
    const std::string folder = ProgramFolder();
    // Guards the test's premise: without these pages the folder search must fail.
    ASSERT_FALSE(FileExists(folder + "hilfe.htm"));
    ASSERT_FALSE(FileExists(folder + "index.htm"));
    OpenHelp(desktop, "", false);
    EXPECT_TRUE(desktop.opened.empty());
    EXPECT_EQ(desktop.messages.size(), 1u);

    TempDir dir;
    const std::string page = dir.write("seite.htm", "s");
    // An existing given path is opened without looking in the program folder, and the announcement
    // adds the second message.
    OpenHelp(desktop, page, true);
    ASSERT_EQ(desktop.opened.size(), 1u);
    EXPECT_EQ(desktop.opened[0].url, DesktopAddress(page));
    EXPECT_EQ(desktop.messages.size(), 2u);
}

} // namespace
} // namespace lk
