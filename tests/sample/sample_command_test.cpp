// The hidden command that writes the sample list, and the tool that writes
// one for tests and packaging.
#include "kobaltsammlung/files.hpp"
#include "kobaltsammlung/sys.hpp"
#include "random_source.hpp"
#include "sample/sample_list.hpp"
#include "sample_lines.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

namespace lk {
namespace {

using test::FirstOccurrences;
using test::FixedSeedRandom;
using test::ListedRandom;
using test::SplitLines;
using test::TempDir;

// Stands in for the window: it logs each call by name in order and imitates a host's start button,
// enabled only when a file is chosen (label is not "(kein)") and no run is busy.
class RecordingHost : public SampleListHost
{
public:
    std::string label = "(kein)";
    bool busy = false;
    bool startEnabled = false;
    std::vector<Message> messages;
    std::vector<std::string> log;

    void Beep() override { log.push_back("beep"); }
    void SetStartEnabled(bool enabled) override
    {
        startEnabled = enabled;
        log.push_back(enabled ? "start enabled" : "start disabled");
    }
    void SetFileLabel(const std::string& path) override
    {
        label = path;
        log.push_back("chosen " + path);
    }
    void UpdateStartButton() override
    {
        startEnabled = label != "(kein)" && !busy;
        log.push_back("update start");
    }
    void ShowMessage(const std::string& text, MessageIcon icon) override
    {
        messages.push_back({text, icon});
        log.push_back("message");
    }
};

// A successful write beeps, disables start, shows the new file as chosen, lets the host decide the
// start button and beeps again.
TEST(WriteSampleList, WritesTheListAndMakesItTheChosenFile)
{
    TempDir dir;
    RecordingHost host;
    FixedSeedRandom random(99);
    EXPECT_TRUE(WriteSampleList(host, dir.path(), random));

    const std::string path = dir.path() + "/BeispielListe.txt";
    const std::vector<std::string> order = {"beep", "start disabled", "chosen " + path,
                                            "update start", "beep"};
    EXPECT_EQ(host.log, order);
    EXPECT_EQ(host.label, path);
    EXPECT_TRUE(host.startEnabled);
    EXPECT_TRUE(host.messages.empty());
    // Reseeded once, before the first draw.
    EXPECT_EQ(random.reseeds, 1);
    // FixedSeedRandom after its one Reseed gives the sequence of a fresh UniformRandom with the
    // same seed, so the file must equal the list built from it.
    UniformRandom same(99);
    EXPECT_EQ(TempDir::read(path), BuildSampleList(same));
    // Only the list is in the folder, so no temporary or backup file is left beside it.
    EXPECT_EQ(dir.entryCount(), 1u);
}

TEST(WriteSampleList, DuringARunStartStaysAsTheHostDecides)
{
    TempDir dir;
    RecordingHost host;
    // busy makes UpdateStartButton keep start disabled although a file is now chosen.
    host.busy = true;
    FixedSeedRandom random(1);
    EXPECT_TRUE(WriteSampleList(host, dir.path(), random));
    EXPECT_EQ(host.label, dir.path() + "/BeispielListe.txt");
    EXPECT_FALSE(host.startEnabled);
}

TEST(WriteSampleList, ReplacesAReadOnlyListWithANewOneAtEveryUse)
{
    TempDir dir;
    const std::string path = dir.write("BeispielListe.txt", "alt\r\n");
    // An existing list that is read-only must still be replaced.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    RecordingHost host;
    UniformRandom random;
    ASSERT_TRUE(WriteSampleList(host, dir.path(), random));
    const std::string first = TempDir::read(path);
    EXPECT_NE(first, "alt\r\n");
    EXPECT_GE(SplitLines(first).size(), size_t(kSampleLineCount));

    // The same UniformRandom reseeds at each use, so the second list must differ from the first.
    ASSERT_TRUE(WriteSampleList(host, dir.path(), random));
    EXPECT_NE(TempDir::read(path), first);
    EXPECT_EQ(host.label, path);
    EXPECT_EQ(dir.entryCount(), 1u);
}

// Fake open: any call with O_CREAT fails with EACCES and other opens go to the real operations, so
// the old list can still be read but no file can be created.
int RefuseNewFiles(const char* path, int flags, mode_t mode)
{
    if ((flags & O_CREAT) != 0) {
        errno = EACCES;
        return -1;
    }
    return sys::RealOps().open(path, flags, mode);
}

struct RefusedCase
{
    std::string label;
    bool busy;
    bool startAfter;
};

TEST(WriteSampleList, AnUnwritableFolderGivesAMessageAndChangesNothingElse)
{
    // Each case presets startEnabled to what UpdateStartButton computes from its label and busy
    // flag, so the check after the failure shows the start button ends as it began.
    const std::vector<RefusedCase> cases = {
        {"(kein)", false, false},
        {"/home/anna/kunden.txt", false, true},
        {"/home/anna/kunden.txt", true, false},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.label + (c.busy ? " during a run" : ""));
        TempDir dir;
        // A folder name with a quotation mark and a backslash shows the escaping.
        const std::string folder = dir.file("Listen \"neu\" \\ 1");
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        const std::string path = folder + "/BeispielListe.txt";
        const std::string old = "alt\r\n";
        {
            std::ofstream out(path, std::ios::binary);
            out << old;
        }
        RecordingHost host;
        host.label = c.label;
        host.busy = c.busy;
        host.startEnabled = c.startAfter;
        FixedSeedRandom random(5);
        bool written = true;
        {
            sys::ScopedOps restore;
            // The replaced open is installed inside the ScopedOps block so that it covers only
            // this WriteSampleList call.
            sys::Current().open = RefuseNewFiles;
            written = WriteSampleList(host, folder, random);
        }
        EXPECT_FALSE(written);
        // On failure the label is never set and the closing beep is missing; start is updated
        // before the message appears.
        const std::vector<std::string> order = {"beep", "start disabled", "update start",
                                                "message"};
        EXPECT_EQ(host.log, order);
        EXPECT_EQ(host.label, c.label);
        EXPECT_EQ(host.startEnabled, c.startAfter);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].icon, MessageIcon::Critical);
        // EACCES reads as Zugriff verweigert, and the path is embedded exactly as built, its
        // quotation mark and backslash unchanged, between quotation marks.
        EXPECT_EQ(host.messages[0].text, "Fehler:\n\nDie Beispielliste \"" + path +
                                             "\" konnte nicht geschrieben werden (Zugriff "
                                             "verweigert).");
        // The old list keeps its contents and stays the folder's only entry, so nothing was
        // written beside it.
        EXPECT_EQ(TempDir::read(path), old);
        size_t entries = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) {
            ++entries;
        }
        EXPECT_EQ(entries, 1u);
    }
}

TEST(WriteSampleList, WithoutArgumentsWritesIntoTheProgramFolder)
{
    RecordingHost host;
    // ProgramFolder() is expected to end with the separator, since the file name is appended
    // directly; the list is removed again after the test.
    const std::string path = ProgramFolder() + "BeispielListe.txt";
    ASSERT_TRUE(WriteSampleList(host));
    EXPECT_EQ(host.label, path);
    EXPECT_GE(SplitLines(TempDir::read(path)).size(), size_t(kSampleLineCount));
    ::unlink(path.c_str());
}

// ---- the command-line helper ---------------------------------------------

TEST(WriteSampleListTool, WritesIntoTheGivenFolder)
{
    TempDir dir;
    const std::string tool = WRITE_SAMPLE_LIST_TOOL;
    // The tool path and folder go in single quotes for the shell; success means exit status 0 and
    // a file with exactly kSampleLineCount distinct lines.
    EXPECT_EQ(std::system(("'" + tool + "' '" + dir.path() + "' >/dev/null").c_str()), 0);
    const std::vector<std::string> lines = SplitLines(TempDir::read(dir.file("BeispielListe.txt")));
    EXPECT_EQ(FirstOccurrences(lines).size(), size_t(kSampleLineCount));

    // A folder that does not exist, and a call without any folder, must both end with a nonzero
    // status.
    EXPECT_NE(std::system(("'" + tool + "' '" + dir.file("fehlt") + "' 2>/dev/null").c_str()), 0);
    EXPECT_NE(std::system(("'" + tool + "' 2>/dev/null").c_str()), 0);
}

} // namespace
} // namespace lk
