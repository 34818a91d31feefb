// Where the removed lines go and when: handed out while the run holds the
// list and before it writes anything, whether the list is held in memory or
// worked through in parts; never over the list or its backup, whatever name
// leads there.
#include "filter/removed/counts_list.hpp"
#include "filter/removed/saved_list.hpp"
#include "filter/run.hpp"
#include "kobaltsammlung/held_file.hpp"
#include "support/recording_observer.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace lk {
namespace {

using test::TempDir;

using namespace std::string_literals;

// UTF-16 LE, so that the text handed out is the walked UTF-8 and the lines
// go back as UTF-16; a run in parts maps the list again for it.
const std::string kList = "\xFF\xFE"
                          "a\0\r\0\n\0b\0\r\0\n\0A\0\r\0\n\0\r\0\n\0b\0\r\0\n\0"s;
const std::string kRemoved = "\xFF\xFE"
                             "A\0\r\0\n\0\r\0\n\0b\0\r\0\n\0"s;

TEST(SaveRemoved, ComesAfterTheWalkAndBeforeAnythingIsWritten)
{
    struct Case
    {
        const char* label;
        bool dryRun;
        uint64_t memoryLimit; // 1: in parts
        bool fails;
        RunOutcome outcome;
    };
    const Case cases[] = {
        {"in memory", false, 0, false, RunOutcome::Written},
        {"in parts", false, 1, false, RunOutcome::Written},
        {"dry run in memory", true, 0, false, RunOutcome::Previewed},
        {"dry run in parts", true, 1, false, RunOutcome::Previewed},
        {"failing, in memory", false, 0, true, RunOutcome::RemovedNotSaved},
        {"failing, in parts", false, 1, true, RunOutcome::RemovedNotSaved},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const std::string path = dir.write("liste.txt", kList);
        ASSERT_EQ(::symlink("liste.txt", dir.file("zeiger.txt").c_str()), 0);
        dir.write("zeiger.txt.BAK", "fremd\r\n"); // beside the link, no backup of this list
        const std::string target = dir.file("weg.txt");
        int calls = 0;
        RunSettings settings{.recordRemoved = true, .dryRun = c.dryRun};
        settings.memoryLimit = c.memoryLimit;
        settings.saveRemoved = [&](const HeldFile& list, const ListText& text,
                                   const RemovedLines& removed) -> SaveFailure {
            ++calls;
            EXPECT_EQ(list.filePath(), path);
            EXPECT_TRUE(list.locked());
            // Nothing written yet: the list as it was, no backup, only the
            // new file of a real run beside it.
            EXPECT_EQ(TempDir::read(path), kList);
            EXPECT_FALSE(TempDir::exists(path + ".BAK"));
            EXPECT_EQ(dir.entryCount(), c.dryRun ? 3u : 4u);
            if (c.fails) {
                return {target, ENOSPC};
            }
            FilteredSource source;
            source.text.encoding = text.encoding;
            source.text.content = text.content;
            EXPECT_FALSE(SaveRemovedLines(source, removed, target, RemovedListForm::Lines));
            return {};
        };
        test::RecordingObserver observer;
        const RunReport report = RunFilter(dir.file("zeiger.txt"), {}, observer, settings);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(report.outcome, c.outcome);
        EXPECT_EQ(report.inParts, c.memoryLimit != 0);
        EXPECT_EQ(TempDir::read(dir.file("zeiger.txt.BAK")), "fremd\r\n");
        if (c.fails) {
            EXPECT_EQ(report.failedStep, RunStep::Removed);
            EXPECT_EQ(report.systemError, ENOSPC);
            EXPECT_EQ(report.removedFile, target);
            EXPECT_EQ(TempDir::read(path), kList);
            EXPECT_EQ(dir.entryCount(), 3u) << "no backup, no new list, no temporary file";
            continue;
        }
        EXPECT_EQ(TempDir::read(target), kRemoved);
        EXPECT_EQ(TempDir::read(path + ".BAK"), c.dryRun ? "" : kList);
    }
}

// The counts go at the same point, right after the removed lines and from the
// same text, with or without them; a failure is named as the counts' own.
TEST(SaveCounts, FollowTheRemovedLinesFromTheSameText)
{
    const std::string counted = "\xFF\xFE"
                                "A\0n\0z\0a\0h\0l\0;\0Z\0e\0i\0l\0e\0;\0I\0n\0h\0a\0l\0t\0\r\0\n\0"
                                "2\0;\0"
                                "1\0;\0a\0\r\0\n\0"
                                "2\0;\0"
                                "2\0;\0b\0\r\0\n\0"s;
    struct Case
    {
        const char* label;
        bool recordRemoved;
        bool countKeys;
        bool dryRun;
        bool fails;
        RunOutcome outcome;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"with the removed lines",
         true,
         true,
         false,
         false,
         RunOutcome::Written,
         {"removed", "counts"}},
        {"alone, in a dry run", false, true, true, false, RunOutcome::Previewed, {"counts"}},
        {"failing", true, true, false, true, RunOutcome::CountsNotSaved, {"removed", "counts"}},
        {"not asked for", true, false, false, false, RunOutcome::Written, {"removed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const std::string path = dir.write("liste.txt", kList);
        const std::string target = dir.file("anzahl.csv");
        std::vector<std::string> calls;
        const ListText* removedFrom = nullptr;
        RunSettings settings{
            .recordRemoved = c.recordRemoved, .dryRun = c.dryRun, .countKeys = c.countKeys};
        settings.saveRemoved = [&](const HeldFile&, const ListText& text,
                                   const RemovedLines&) -> SaveFailure {
            calls.push_back("removed");
            removedFrom = &text;
            return {};
        };
        settings.saveCounts = [&](const HeldFile& list, const ListText& text,
                                  const std::vector<KeyCount>& counts) -> SaveFailure {
            calls.push_back("counts");
            EXPECT_TRUE(list.locked());
            EXPECT_EQ(removedFrom, c.recordRemoved ? &text : nullptr);
            EXPECT_EQ(TempDir::read(path), kList);
            EXPECT_FALSE(TempDir::exists(path + ".BAK"));
            EXPECT_EQ(text.layout.lineEnd, LineEnd::CrLf);
            if (c.fails) {
                return {target, ENOSPC, false};
            }
            FilteredSource source;
            source.text.encoding = text.encoding;
            source.text.content = text.content;
            EXPECT_FALSE(SaveKeyCounts(source, text.layout.lineEnd, counts, target));
            return {};
        };
        test::RecordingObserver observer;
        const RunReport report = RunFilter(path, {}, observer, settings);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(report.outcome, c.outcome);
        if (c.fails) {
            EXPECT_EQ(report.failedStep, RunStep::Removed);
            EXPECT_EQ(report.systemError, ENOSPC);
            EXPECT_EQ(report.removedFile, target);
            EXPECT_EQ(TempDir::read(path), kList);
            EXPECT_EQ(dir.entryCount(), 1u);
            continue;
        }
        if (!c.countKeys) {
            EXPECT_EQ(report.counts, nullptr);
            continue;
        }
        // Where each key's first line starts in the walked UTF-8 text, and
        // its number.
        ASSERT_NE(report.counts, nullptr);
        ASSERT_EQ(report.counts->size(), 2u);
        EXPECT_EQ((*report.counts)[0].firstStart, 0u);
        EXPECT_EQ((*report.counts)[1].firstStart, 3u);
        EXPECT_EQ((*report.counts)[1].line, 2u);
        EXPECT_EQ(TempDir::read(target), counted);
    }
}

TEST(NamesListOrBackup, KnowsEveryNameOfTheListAndItsBackup)
{
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("echt").c_str(), 0755), 0);
    const std::string list = dir.write("echt/liste.txt", "a\r\n");
    dir.write("echt/alt.txt.BAK", "alt\r\n");
    ASSERT_EQ(::mkdir(dir.file("anders").c_str(), 0755), 0);
    ASSERT_EQ(::link(list.c_str(), dir.file("hart.txt").c_str()), 0);
    ASSERT_EQ(::symlink("echt/liste.txt", dir.file("zeiger.txt").c_str()), 0);
    ASSERT_EQ(::symlink("echt", dir.file("ordner").c_str()), 0);
    ASSERT_EQ(::symlink("zeiger.txt", dir.file("zeiger2.txt").c_str()), 0);
    dir.write("zeiger.txt.BAK", "fremd\r\n");
    struct Case
    {
        const char* list;   // as the run is given it
        const char* target; // from the test's folder
        bool refused;
    };
    const Case cases[] = {
        {"echt/liste.txt", "echt/liste.txt", true},
        {"echt/liste.txt", "echt/./liste.txt", true},
        {"echt/liste.txt", "anders/../echt/liste.txt", true},
        {"echt/liste.txt", "ordner/liste.txt", true},
        {"echt/liste.txt", "echt/liste.txt.BAK", true}, // before it exists
        {"echt/liste.txt", "anders/../echt/liste.txt.BAK", true},
        {"echt/liste.txt", "hart.txt", true},
        {"echt/liste.txt", "zeiger.txt", true},
        {"echt/liste.txt", "echt/alt.txt.BAK", false},
        {"echt/liste.txt", "anders/liste.txt", false},
        // A list behind links: its backup lies beside the file itself.
        {"zeiger2.txt", "echt/liste.txt", true},
        {"zeiger2.txt", "ordner/liste.txt.BAK", true},
        {"zeiger2.txt", "zeiger.txt", true},
        {"zeiger2.txt", "hart.txt", true},
        {"zeiger2.txt", "zeiger.txt.BAK", false},
        {"zeiger2.txt", "zeiger2.txt.BAK", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.list) + " and " + c.target);
        const std::string target = dir.path() + "/" + c.target;
        EXPECT_EQ(NamesListOrBackup(target, dir.file(c.list)), c.refused);
    }
    // Relative names, from the list's own folder.
    ASSERT_EQ(::chdir(dir.file("echt").c_str()), 0);
    EXPECT_TRUE(NamesListOrBackup("./liste.txt.BAK", "liste.txt"));
    EXPECT_TRUE(NamesListOrBackup("../hart.txt", "liste.txt"));
    EXPECT_FALSE(NamesListOrBackup("../liste.txt.BAK", "liste.txt"));
    ASSERT_EQ(::chdir("/"), 0);
}

} // namespace
} // namespace lk
