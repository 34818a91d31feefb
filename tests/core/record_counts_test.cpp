// Counts read off the record of removed lines: the same as the walk that
// notes every duplicate gives, and as the reference model says, with a
// header, blank lines, key columns and other lists.
#include "filter/removed/record.hpp"
#include "filter/removed/record_counts.hpp"
#include "filter/walk/engine.hpp"
#include "filter/walk/scan_layout.hpp"
#include "support/guarded_copy.hpp"
#include "support/random_rows.hpp"
#include "support/reference_filter.hpp"
#include "support/string_sink.hpp"
#include "support/walk_variants.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>
#include <vector>

namespace lk {
namespace {

using test::QuietObserver;

// One walk over list: its counts and what it kept.
struct Counted
{
    WalkReport report;
    std::vector<KeyCount> counts;
    std::string output;
    std::vector<KeyCount> fromNamedRecord; // read off the record after NameFoundLines
};

// With record set, the walk reads the counts off the removed lines; without,
// it notes every duplicate. The record is read once more after its places in
// other lists are named by list and line, as a run hands it on.
Counted Walk(std::string_view list, const FilterOptions& options,
             const std::vector<OtherText>& others, bool record, WalkSettings settings = {})
{
    Counted c;
    const FileLayout layout = ScanLayout(list);
    RemovedLines removed;
    EXPECT_TRUE(removed.Reserve(layout.lineCount, layout.lineEnd));
    settings.counts = &c.counts;
    settings.removed = record ? &removed : nullptr;
    settings.others = others.empty() ? nullptr : &others;
    QuietObserver observer;
    test::StringSink sink;
    c.report = FilterLines(list, layout, options, observer, sink, settings);
    c.output = sink.bytes;
    if (c.report.result == WalkResult::Completed && record) {
        if (!others.empty()) {
            NameFoundLines(removed, list.size(), others);
        }
        c.fromNamedRecord = CountRecordedKeys(removed, list, layout.lineEnd, list.size());
    }
    return c;
}

void ExpectSameCounts(const std::vector<KeyCount>& got, const std::vector<KeyCount>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE("key " + std::to_string(i));
        EXPECT_EQ(got[i].count, want[i].count);
        EXPECT_EQ(got[i].firstStart, want[i].firstStart);
        EXPECT_EQ(got[i].line, want[i].line);
    }
}

TEST(RecordCounts, AgreeWithTheNotingWalkAndTheModelOnRandomLists)
{
    std::mt19937 random(2426);
    int repeated = 0; // rounds with a repeated key found in an other list
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        FilterOptions options;
        options.caseSensitive = random() % 3 == 0;
        options.multiColumn = random() % 3 != 0;
        options.separatorCode = ';';
        options.header = random() % 3 == 0;
        options.ignoreBlanks = random() % 2 == 0;
        options.ignorePunctuation = random() % 3 == 0;
        if (options.multiColumn && random() % 2 == 0) {
            options.keyColumns = random() % 2 == 0 ? std::vector<std::string>{"2"}
                                                   : std::vector<std::string>{"2", "1"};
        }
        const int fields = options.multiColumn ? 2 : 1;
        const std::string text =
            test::RandomRows(random, options.header ? "Name;Ort" : "", random() % 2 == 0, fields);
        std::vector<std::string> otherTexts;
        for (int n = static_cast<int>(random() % 3); n > 0; --n) {
            otherTexts.push_back(test::RandomRows(random, "", true, fields));
        }
        const test::ReferenceResult alone = test::ReferenceFilter(text, options);
        const test::ReferenceResult model = test::ReferenceFilter(text, options, otherTexts);
        if (model.separatorMissing || model.columnUnknown) {
            continue;
        }
        std::deque<test::GuardedCopy> copies;
        std::vector<OtherText> others;
        for (const std::string& other : otherTexts) {
            copies.emplace_back(other);
            others.push_back({copies.back().view(), ScanLayout(copies.back().view())});
        }
        copies.emplace_back(text);
        const std::string_view list = copies.back().view();

        const Counted noting = Walk(list, options, others, false);
        ASSERT_EQ(noting.report.result, WalkResult::Completed);
        // As runs go, and on one thread in small blocks.
        for (const WalkSettings& settings : {WalkSettings{}, WalkSettings{0, 0, nullptr, 3, 1}}) {
            const Counted recorded = Walk(list, options, others, true, settings);
            ASSERT_EQ(recorded.report.result, WalkResult::Completed);
            EXPECT_EQ(recorded.output, noting.output);
            EXPECT_EQ(recorded.report.duplicateCount, noting.report.duplicateCount);
            EXPECT_EQ(recorded.report.foundCount, noting.report.foundCount);
            ExpectSameCounts(recorded.counts, noting.counts);
            ExpectSameCounts(recorded.fromNamedRecord, noting.counts);
        }
        // Counted as without the other lists, each first line as it stands.
        ASSERT_EQ(noting.counts.size(), alone.counts.size());
        for (size_t i = 0; i < alone.counts.size(); ++i) {
            EXPECT_EQ(noting.counts[i].count, alone.counts[i].count);
            EXPECT_EQ(noting.counts[i].line, alone.counts[i].line);
            EXPECT_EQ(list.substr(noting.counts[i].firstStart, alone.counts[i].bytes.size()),
                      alone.counts[i].bytes);
        }
        repeated += model.found > 0 && !alone.counts.empty() ? 1 : 0;
    }
    EXPECT_GT(repeated, 30);
}

// Where the record alone could mislead: a header like a later line, blank and
// empty lines, a key found elsewhere once or more, an other list that has
// the key twice itself.
TEST(RecordCounts, NamedCases)
{
    struct Case
    {
        const char* name;
        std::string list;
        std::vector<std::string> others;
        bool header;
        bool ignoreBlanks;
        std::vector<std::pair<uint64_t, uint64_t>> counts; // (count, line)
    };
    const std::vector<Case> cases = {
        {"header like later lines", "a\nb\na\nb\na\n", {}, true, false, {{2, 2}, {2, 3}}},
        {"empty and blank lines", "\n \nb\n\t\n\nb", {}, false, true, {{2, 3}}},
        {"found elsewhere, thrice and once",
         "x\ny\nx\nz\nx\n",
         {"q\nx\ny\n"},
         false,
         false,
         {{3, 1}}},
        {"twice in the other list", "x\nx\ny\n", {"x\nx\n"}, false, false, {{2, 1}}},
        {"in two other lists", "k\nm\nk\nm\n", {"m\n", "k\nm\n"}, false, false, {{2, 1}, {2, 2}}},
        {"found and repeated keys mixed, CR",
         "a\rb\ra\rc\rb\rb\r",
         {"b\r"},
         false,
         false,
         {{3, 2}, {2, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FilterOptions options;
        options.header = c.header;
        options.ignoreBlanks = c.ignoreBlanks;
        std::vector<OtherText> others;
        for (const std::string& other : c.others) {
            others.push_back({other, ScanLayout(other)});
        }
        const Counted noting = Walk(c.list, options, others, false);
        const Counted recorded = Walk(c.list, options, others, true);
        ASSERT_EQ(recorded.report.result, WalkResult::Completed);
        std::vector<std::pair<uint64_t, uint64_t>> got;
        for (const KeyCount& key : recorded.counts) {
            got.emplace_back(key.count, key.line);
        }
        EXPECT_EQ(got, c.counts);
        ExpectSameCounts(recorded.counts, noting.counts);
        ExpectSameCounts(recorded.fromNamedRecord, noting.counts);
    }
}

} // namespace
} // namespace lk
