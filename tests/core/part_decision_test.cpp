// Deciding a part whose keys do not fit its table: it is split, the pieces
// decided, and their duplicates merged, with the same answer as one table of
// every key.
#include "filter/keep/key_groups.hpp"
#include "filter/keys/line_key.hpp"
#include "filter/parts/part_budget.hpp"
#include "filter/parts/part_counts.hpp"
#include "filter/parts/part_decision.hpp"
#include "filter/parts/part_dups.hpp"
#include "filter/parts/spill.hpp"
#include "kobaltsammlung/temp_folder.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace lk {
namespace {

// Decides part 0 into one dup file, then reads it back through a merge so the dups come out in the
// merged order the tests compare against; a result other than Done fails the test and prints the
// error.
std::vector<Dup> Decided(const PartFile& part, const PartBudget& budget, const TempFolder& folder,
                         const PartRule& rule = {})
{
    DupFile file;
    int error = 0;
    EXPECT_EQ(DecidePart(part, 0, rule, budget, folder, ContentFile{}, file, error),
              DecideResult::Done)
        << error;
    std::vector<Dup> dups;
    DupMerge merge({file}, 4096);
    // Next fills dup until the merge runs dry; a read failure shows only in error(), which is
    // checked after the loop.
    for (Dup dup{}; merge.Next(dup);) {
        dups.push_back(dup);
    }
    EXPECT_EQ(merge.error(), 0);
    return dups;
}

TEST(DecidePart, APartTooLargeForItsTableIsSplitWithTheSameAnswer)
{
    test::TempDir dir;
    TempFolder folder;
    ASSERT_FALSE(folder.Create(dir.file("liste.txt")));
    // 200,000 lines of 60,000 keys: many times the smallest table (256 KiB),
    // and one key that comes back all the time.
    std::mt19937 random(5);
    SpillWriter writer(folder, 1, 4096);
    std::unordered_map<std::string, uint64_t> first;
    std::vector<Dup> expected;
    // start is each line's byte offset, advanced by the key plus two bytes, as if every line ended
    // in CR LF.
    for (uint64_t line = 0, start = 0; line < 200000; ++line) {
        const std::string key =
            line % 7 == 0 ? "immer" : "Schlüssel " + std::to_string(random() % 60000);
        // try_emplace keeps only the first start of each key; each repeat becomes an expected dup
        // citing it, in line order, which the merged output must match.
        const auto [at, added] = first.try_emplace(key, start);
        if (!added) {
            expected.push_back({line, at->second});
        }
        ASSERT_TRUE(writer.Add({KeyHash(key), line, start, key}));
        start += key.size() + 2;
    }
    ASSERT_TRUE(writer.Flush());
    const PartFile part{writer.fd(0), writer.bytes(0), writer.records(0)};

    // One byte is below the smallest table and forces the split; 64 MiB (64 << 20) is a large
    // budget, and both must give the same dups.
    for (const uint64_t limit : {uint64_t{1}, uint64_t{64} << 20}) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        const std::vector<Dup> dups = Decided(part, PartBudget(limit), folder);
        ASSERT_EQ(dups.size(), expected.size());
        for (size_t i = 0; i < dups.size(); ++i) {
            ASSERT_EQ(dups[i].line, expected[i].line) << i;
            ASSERT_EQ(dups[i].keptAt, expected[i].keptAt) << i;
        }
    }
}

// The keep rules and the counts, where the part is read twice: split or
// whole, the part gives what the walk in memory makes of its notes.
TEST(DecidePart, UnderEveryKeepRuleAndCountingSplitOrNotAsTheNotesOfTheWalk)
{
    test::TempDir dir;
    TempFolder folder;
    ASSERT_FALSE(folder.Create(dir.file("liste.txt")));
    // 100,000 lines of 40,000 keys, one of them every seventh line, some once.
    std::mt19937 random(6);
    SpillWriter writer(folder, 1, 4096);
    std::unordered_map<std::string, uint64_t> first;
    std::unordered_map<uint64_t, uint64_t> lineAt; // start -> line
    std::vector<Removal> notes;
    for (uint64_t line = 0, start = 0; line < 100000; ++line) {
        const std::string key =
            line % 7 == 0 ? "immer" : "Schlüssel " + std::to_string(random() % 40000);
        const auto [at, added] = first.try_emplace(key, start);
        if (!added) {
            // Each note pairs a repeat's start with the first start of its key, as keeping the
            // first would; the keep rule is applied to a copy later.
            notes.push_back({start, at->second});
        }
        lineAt[start] = line;
        ASSERT_TRUE(writer.Add({KeyHash(key), line, start, key}));
        start += key.size() + 2;
    }
    ASSERT_TRUE(writer.Flush());
    const PartFile part{writer.fd(0), writer.bytes(0), writer.records(0)};

    for (const KeepRule keep : {KeepRule::First, KeepRule::Last, KeepRule::UniqueOnly}) {
        // A fresh copy of the notes for each rule, since DecideRemovals takes the vector by
        // non-const reference; room is reserved for one more entry per distinct key.
        std::vector<Removal> expected = notes;
        expected.reserve(notes.size() + first.size());
        std::vector<KeyCount> expectedCounts;
        DecideRemovals(expected, keep, &expectedCounts);
        for (KeyCount& c : expectedCounts) {
            c.line = lineAt[c.firstStart] + 1;
        }
        // Both sides are sorted by frequency, so the order in which the count file was written
        // does not matter.
        SortByFrequency(expectedCounts);
        for (const uint64_t limit : {uint64_t{1}, uint64_t{64} << 20}) {
            SCOPED_TRACE("keep " + std::to_string(static_cast<int>(keep)) + ", limit " +
                         std::to_string(limit));
            // A new count file for each limit, so the counts of one run are not mixed with those
            // of the next.
            CountFile countFile(folder.NewFile(), 4096);
            const std::vector<Dup> dups =
                Decided(part, PartBudget(limit), folder, {keep, &countFile});
            ASSERT_EQ(dups.size(), expected.size());
            for (size_t i = 0; i < dups.size(); ++i) {
                // Dups carry line indexes and the expected removals carry starts; lineAt turns one
                // into the other.
                ASSERT_EQ(dups[i].line, lineAt[expected[i].start]) << i;
                ASSERT_EQ(dups[i].keptAt, expected[i].citedStart) << i;
            }
            std::vector<KeyCount> counts;
            ASSERT_TRUE(countFile.ReadAll(counts));
            SortByFrequency(counts);
            ASSERT_EQ(counts.size(), expectedCounts.size());
            for (size_t i = 0; i < counts.size(); ++i) {
                ASSERT_EQ(counts[i].count, expectedCounts[i].count) << i;
                ASSERT_EQ(counts[i].firstStart, expectedCounts[i].firstStart) << i;
                ASSERT_EQ(counts[i].line, expectedCounts[i].line) << i;
            }
        }
    }
}

} // namespace
} // namespace lk
