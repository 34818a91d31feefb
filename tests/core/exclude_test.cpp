// Removing what other lists hold: the walk and the run against the reference
// model on random lists with random other lists, then a table of named cases
// for each other list that cannot be taken, and undo.
#include "filter/backup/undo.hpp"
#include "filter/backup/writeback.hpp"
#include "filter/run.hpp"
#include "filter/walk/engine.hpp"
#include "filter/walk/scan_layout.hpp"
#include "kobaltsammlung/sys.hpp"
#include "parts_run.hpp"
#include "support/guarded_copy.hpp"
#include "support/random_rows.hpp"
#include "support/recording_observer.hpp"
#include "support/reference_filter.hpp"
#include "support/string_sink.hpp"
#include "support/temp_dir.hpp"
#include "support/walk_variants.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace lk {
namespace {

// Lists of columns cut at semicolons, and the same with the key taken from
// the column the header calls "Mail".
FilterOptions Semicolon()
{
    FilterOptions options;
    options.multiColumn = true;
    options.separatorCode = ';';
    return options;
}

FilterOptions MailFromHeader()
{
    FilterOptions options = Semicolon();
    options.header = true;
    options.keyColumns = {"Mail"};
    return options;
}

using test::CollidingHash;
using test::kWalks;
using test::QuietObserver;
using test::RandomRows;
using test::RunResult;
using test::TempDir;

// Runs the list in dir against the other lists, written beside it.
RunResult RunAgainst(const TempDir& dir, const std::string& bytes,
                     const std::vector<std::string>& others, FilterOptions options,
                     uint64_t memoryLimit = 0, bool countKeys = false)
{
    options.excludeLists.clear();
    for (size_t j = 0; j < others.size(); ++j) {
        options.excludeLists.push_back(
            dir.write("andere" + std::to_string(j + 1) + ".csv", others[j]));
    }
    return test::RunOn(dir, "liste.csv", bytes, options, memoryLimit, false, countKeys);
}

// The removed lines as the reference model names them: the kept line's
// number, 0 for an empty line, ReferenceFound for a line found elsewhere.
std::vector<std::pair<uint64_t, uint64_t>> Named(const RunReport& report, const std::string& text)
{
    std::vector<std::pair<uint64_t, uint64_t>> named;
    if (!report.removed) {
        return named;
    }
    for (const RemovedLine& r : report.removed->Numbered(text)) {
        named.emplace_back(r.line, r.otherList != 0
                                       ? test::ReferenceFound(r.otherList - 1, r.keptLine)
                                       : r.keptLine);
    }
    return named;
}

// A file of text as a list may be written down: as it is, behind a UTF-8
// mark, UTF-16 LE or BE.
std::string Encoded(const std::string& text, int kind)
{
    return kind == 0 ? text : kind == 1 ? "\xEF\xBB\xBF" + text : test::AsUtf16(text, kind == 2);
}

FilterOptions RandomOptions(std::mt19937& random)
{
    FilterOptions o;
    o.caseSensitive = random() % 3 == 0;
    o.multiColumn = random() % 3 != 0;
    o.separatorCode = ';';
    o.ignoreBlanks = random() % 3 == 0;
    o.foldUmlauts = random() % 3 == 0;
    o.ignoreAccents = random() % 4 == 0;
    o.ignorePunctuation = random() % 4 == 0;
    o.keep = static_cast<KeepRule>(random() % 3);
    if (o.multiColumn && random() % 2 == 0) {
        o.keyColumns =
            random() % 2 == 0 ? std::vector<std::string>{"2"} : std::vector<std::string>{"2", "1"};
    }
    return o;
}

// How many runs went through, and how many of them found lines elsewhere:
// random lists that never share a key prove nothing.
struct Coverage
{
    int completed = 0;
    int found = 0;
    int noKey = 0; // runs with lines whose key fields are all empty
};

void ExpectAsModel(const RunResult& run, const test::ReferenceResult& expected,
                   const std::string& bytes, const std::string& text, Coverage& coverage)
{
    if (expected.separatorMissing || expected.columnUnknown) {
        EXPECT_EQ(run.report.outcome, expected.columnUnknown        ? RunOutcome::ColumnUnknown
                                      : expected.missingColumn != 0 ? RunOutcome::ColumnMissing
                                                                    : RunOutcome::SeparatorMissing);
        EXPECT_EQ(run.report.otherList.empty(), expected.otherList == 0);
        if (!expected.columnUnknown) {
            EXPECT_EQ(run.report.linesDone + 1, expected.stoppedAtLine);
        }
        EXPECT_EQ(run.result, bytes) << "nothing written";
        return;
    }
    // A run that removes nothing leaves the list as it was.
    const bool removes = !expected.removed.empty();
    ASSERT_EQ(run.report.outcome, removes ? RunOutcome::Written : RunOutcome::Unchanged);
    ++coverage.completed;
    coverage.found += expected.found > 0 ? 1 : 0;
    coverage.noKey += expected.noKeyLines > 0 ? 1 : 0;
    EXPECT_EQ(run.result, removes ? expected.output : bytes);
    EXPECT_EQ(run.report.entries, expected.entries);
    EXPECT_EQ(run.report.noKeyLines, expected.noKeyLines);
    EXPECT_EQ(run.report.duplicates, expected.duplicates);
    EXPECT_EQ(run.report.found, expected.found);
    EXPECT_EQ(Named(run.report, text), expected.removed);
}

// The run in parts (a limit of one byte makes the most), the other lists'
// keys among the list's, against the run in memory in the same folder and
// the model.
void ExpectSameInParts(const TempDir& dir, const std::string& bytes,
                       const std::vector<std::string>& others, const FilterOptions& options,
                       bool countKeys, const RunResult& memory,
                       const test::ReferenceResult& expected)
{
    const RunResult parts = RunAgainst(dir, bytes, others, options, 1, countKeys);
    test::ExpectSameRun(parts, memory);
    Coverage ignored;
    ExpectAsModel(parts, expected, bytes, *test::ReferenceFileText(bytes), ignored);
    EXPECT_EQ(parts.report.found, memory.report.found);
    EXPECT_EQ(parts.report.otherList, memory.report.otherList);
    EXPECT_EQ(parts.report.missingColumn, memory.report.missingColumn);
    EXPECT_EQ(parts.report.unknownColumn, memory.report.unknownColumn);
    if (parts.report.removed && memory.report.removed) {
        EXPECT_EQ(parts.report.removed->otherLists(), memory.report.removed->otherLists());
    }
}

// The run in memory and in parts, counting keys every other round, against
// the model; the model's result.
test::ReferenceFileResult ExpectRunsAsModel(int round, const std::string& bytes,
                                            const std::vector<std::string>& others,
                                            const FilterOptions& options, Coverage& coverage)
{
    const test::ReferenceFileResult expected = test::ReferenceFilterFile(bytes, options, others);
    EXPECT_FALSE(expected.notText);
    TempDir dir;
    const bool countKeys = round % 2 == 1;
    const RunResult memory = RunAgainst(dir, bytes, others, options, 0, countKeys);
    ExpectAsModel(memory, expected.result, bytes, *test::ReferenceFileText(bytes), coverage);
    ExpectSameInParts(dir, bytes, others, options, countKeys, memory, expected.result);
    return expected;
}

// The counts of a walk against the model's counts without other lists.
void ExpectCounts(const std::vector<KeyCount>& counts, const test::ReferenceResult& alone)
{
    ASSERT_EQ(counts.size(), alone.counts.size());
    for (size_t i = 0; i < counts.size(); ++i) {
        EXPECT_EQ(counts[i].count, alone.counts[i].count);
        EXPECT_EQ(counts[i].line, alone.counts[i].line);
    }
}

TEST(Exclude, RunsAgreeWithTheReferenceModelOnRandomListsAndOtherLists)
{
    std::mt19937 random(2525);
    Coverage coverage;
    for (int round = 0; round < 240; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int kind = round % 4;
        const FilterOptions options = RandomOptions(random);
        // Mostly rows that have the columns asked for; now and then one that lacks them.
        const auto fields = [&] {
            return (options.multiColumn && random() % 8 != 0 ? 2 : 1) +
                   static_cast<int>(random() % 2);
        };
        const std::string text = RandomRows(random, "", kind >= 2, fields());
        const std::string bytes = Encoded(text, kind);
        std::vector<std::string> others;
        std::vector<std::string> otherTexts;
        for (int n = static_cast<int>(random() % 3) + 1; n > 0; --n) {
            const int otherKind = static_cast<int>(random() % 4);
            otherTexts.push_back(RandomRows(random, "", otherKind >= 2, fields()));
            others.push_back(Encoded(otherTexts.back(), otherKind));
        }
        const test::ReferenceFileResult expected =
            ExpectRunsAsModel(round, bytes, others, options, coverage);
        ASSERT_FALSE(expected.notText);

        // The walk itself, with colliding hashes and on one thread, and
        // counting keys as if there were no other lists.
        std::vector<OtherText> walked;
        std::deque<test::GuardedCopy> copies;
        for (const std::string& other : otherTexts) {
            copies.emplace_back(other);
            walked.push_back({copies.back().view(), ScanLayout(copies.back().view())});
        }
        if (kind != 0 || expected.result.separatorMissing || expected.result.columnUnknown) {
            continue;
        }
        const test::ReferenceResult alone = test::ReferenceFilter(text, options);
        const test::ReferenceResult model = test::ReferenceFilter(text, options, otherTexts);
        copies.emplace_back(text);
        const std::string_view list = copies.back().view();
        // Without counts, where the last or only unique lines stay, the
        // walk marks first lines rather than sorting its notes.
        for (const bool counting : {true, false}) {
            for (WalkSettings settings : kWalks) {
                std::vector<KeyCount> counts;
                settings.others = &walked;
                settings.counts = counting ? &counts : nullptr;
                QuietObserver observer;
                test::StringSink sink;
                const WalkReport walk =
                    FilterLines(list, ScanLayout(list), options, observer, sink, settings);
                ASSERT_EQ(walk.result, WalkResult::Completed);
                EXPECT_EQ(sink.bytes, model.output);
                EXPECT_EQ(walk.foundCount, model.found);
                EXPECT_EQ(walk.duplicateCount, model.duplicates);
                EXPECT_EQ(walk.noKeyCount, model.noKeyLines);
                if (counting) {
                    ExpectCounts(counts, alone);
                }
            }
        }
    }
    EXPECT_GT(coverage.completed, 120);
    EXPECT_GT(coverage.found, 60);
    EXPECT_GT(coverage.noKey, 8);
}

// Each list has a header of its own, the columns in its own order: a named
// key column is looked up in each.
TEST(Exclude, NamedColumnsAreLookedUpInEachOtherListsOwnHeader)
{
    std::mt19937 random(2526);
    Coverage coverage;
    const std::vector<std::string> headers = {"Name;Mail;Ort", "Ort; mail ;NAME", "Mail;Name;Ort",
                                              "Ort;Name;Mail", "Name;Ort"};
    for (int round = 0; round < 120; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int kind = round % 4;
        const std::string text = RandomRows(random, "Name;Mail;Ort", kind >= 2, 3);
        const std::string bytes = Encoded(text, kind);
        std::vector<std::string> others;
        for (int n = static_cast<int>(random() % 2) + 1; n > 0; --n) {
            const std::string& header = headers[random() % headers.size()];
            const int fields = static_cast<int>(std::count(header.begin(), header.end(), ';')) + 1;
            const int otherKind = static_cast<int>(random() % 4);
            // Now and then an empty one, which is fine with named columns too.
            others.push_back(
                random() % 8 == 0
                    ? std::string()
                    : Encoded(RandomRows(random, header, otherKind >= 2, fields), otherKind));
        }
        FilterOptions options = RandomOptions(random);
        options.multiColumn = true;
        options.header = true;
        options.keyColumns = random() % 2 == 0 ? std::vector<std::string>{"Mail"}
                                               : std::vector<std::string>{"name", "Mail"};
        ExpectRunsAsModel(round, bytes, others, options, coverage);
    }
    EXPECT_GT(coverage.completed, 50);
    EXPECT_GT(coverage.found, 25);
    EXPECT_GT(coverage.noKey, 10);
}

// Rows for the columns kColumns, each row's values in that order, written
// in the order of a header (its columns by their place in kColumns; a
// column not there, -1, holds "x").
constexpr std::array<const char*, 4> kColumns = {"Name", "Mail", "Ort", "Tel"};
using Row = std::array<std::string, kColumns.size()>;

std::string RowsInOrder(const std::vector<Row>& rows, const std::vector<int>& order,
                        const std::string& header, const std::string& lineEnd)
{
    std::string list = header + lineEnd;
    for (const Row& row : rows) {
        for (size_t k = 0; k < order.size(); ++k) {
            list += (k > 0 ? ";" : "") + (order[k] < 0 ? std::string("x") : row[order[k]]);
        }
        list += lineEnd;
    }
    return list;
}

// Every list has the key columns in an order of its own, and the person
// names two to four of them in yet another: the key is their values in the
// order named, each looked up in the list's own header. The other lists
// hold rows of the list itself, rearranged, and rows of their own.
TEST(Exclude, NamedColumnsMakeTheKeyInTheOrderNamedInEveryList)
{
    static const std::vector<std::string> values = {
        "Meier",   "MEIER", "M\xC3\xBCller", "Mueller", "", "  ",
        "\"a;b\"", "x",     "K\xC3\xB6ln",   "koeln"};
    // How a header may write a column's name: as the list names it, in
    // another case, between blanks.
    const auto spelled = [](std::mt19937& random, std::string name) {
        switch (random() % 3) {
        case 0:
            return name;
        case 1:
            std::transform(name.begin(), name.end(), name.begin(),
                           [](char c) { return static_cast<char>(std::toupper(c)); });
            return name;
        default:
            return " " + name + " ";
        }
    };
    const auto randomRows = [&](std::mt19937& random) {
        std::vector<Row> rows(random() % 16);
        for (Row& row : rows) {
            for (std::string& value : row) {
                value = values[random() % values.size()];
            }
        }
        return rows;
    };
    // The columns of a list in an order of their own, now and then with one
    // more column that is no key column.
    const auto shuffled = [](std::mt19937& random) {
        std::vector<int> order = {0, 1, 2, 3};
        std::shuffle(order.begin(), order.end(), random);
        if (random() % 3 == 0) {
            order.insert(order.begin() + static_cast<long>(random() % 5), -1);
        }
        return order;
    };
    const auto headerOf = [&](std::mt19937& random, const std::vector<int>& order) {
        std::string header;
        for (size_t k = 0; k < order.size(); ++k) {
            header += (k > 0 ? ";" : "") +
                      (order[k] < 0 ? std::string("Grund") : spelled(random, kColumns[order[k]]));
        }
        return header;
    };
    std::mt19937 random(2527);
    Coverage coverage;
    int reordered = 0; // rounds whose other lists have the named columns in another order
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const char* const lineEnd = std::array{"\n", "\r\n", "\r"}[random() % 3];
        const std::vector<Row> rows = randomRows(random);
        const std::vector<int> order = shuffled(random);
        const int kind = round % 4;
        const std::string bytes =
            Encoded(RowsInOrder(rows, order, headerOf(random, order), lineEnd), kind);
        FilterOptions options = RandomOptions(random);
        options.multiColumn = true;
        options.header = true;
        std::vector<int> named = {0, 1, 2, 3};
        std::shuffle(named.begin(), named.end(), random);
        named.resize(2 + random() % 3);
        options.keyColumns.clear();
        for (const int column : named) {
            options.keyColumns.push_back(spelled(random, kColumns[column]));
        }
        std::vector<std::string> others;
        for (int n = static_cast<int>(random() % 2) + 1; n > 0; --n) {
            std::vector<Row> otherRows = randomRows(random);
            for (const Row& row : rows) {
                if (random() % 3 == 0) {
                    otherRows.insert(otherRows.begin() +
                                         static_cast<long>(random() % (otherRows.size() + 1)),
                                     row);
                }
            }
            const std::vector<int> otherOrder = shuffled(random);
            const auto placeOf = [](const std::vector<int>& columns, int column) {
                return std::find(columns.begin(), columns.end(), column) - columns.begin();
            };
            reordered +=
                std::any_of(named.begin(), named.end(),
                            [&](int a) {
                                return std::any_of(named.begin(), named.end(), [&](int b) {
                                    return (placeOf(order, a) < placeOf(order, b)) !=
                                           (placeOf(otherOrder, a) < placeOf(otherOrder, b));
                                });
                            })
                    ? 1
                    : 0;
            others.push_back(
                Encoded(RowsInOrder(otherRows, otherOrder, headerOf(random, otherOrder), lineEnd),
                        static_cast<int>(random() % 4)));
        }
        ExpectRunsAsModel(round, bytes, others, options, coverage);
    }
    EXPECT_GT(reordered, 40);
    EXPECT_GT(coverage.completed, 55);
    EXPECT_GT(coverage.found, 30);
    EXPECT_GT(coverage.noKey, 3);
}

// With a header, an other list's first line is its header only where it is
// one: where key columns are named, or where it reads as the list's own
// header by the rules. A block list without a header loses no entry.
TEST(Exclude, AnOtherListsFirstLineIsItsHeaderOnlyWhereItIsOne)
{
    FilterOptions header;
    header.header = true;
    FilterOptions mailColumn = Semicolon();
    mailColumn.header = true;
    mailColumn.keyColumns = {"2"};
    FilterOptions firstColumn = Semicolon();
    firstColumn.header = true;
    FilterOptions caseSensitive = header;
    caseSensitive.caseSensitive = true;
    struct Case
    {
        const char* name;
        FilterOptions options;
        std::string list;
        std::string other;
        std::string result;
        int found;
    };
    const std::vector<Case> cases = {
        {"no header: its first line is an entry", header, "Name\nAnna\nBert\n", "Anna\nBert\n",
         "Name\n", 2},
        {"the list's header, in other case", header, "Name\r\nAnna\r\nBert\r\n", "NAME\nAnna\n",
         "Name\r\nBert\r\n", 1},
        {"case counts: another header is an entry", caseSensitive, "Name\nname\nBert\n",
         "NAME\nname\n", "Name\nBert\n", 1},
        {"a numbered key column: the same key as the list's header", mailColumn,
         "Name;Mail\nA;a@x\nB;b@x\n", "Kunde;MAIL\nZ;b@x\n", "Name;Mail\nA;a@x\n", 1},
        {"a numbered key column: entries from the first line on", mailColumn,
         "Name;Mail\nA;a@x\nB;b@x\n", "Z;a@x\nY;b@x\n", "Name;Mail\n", 2},
        {"the first column: an entry", firstColumn, "Name;Ort\nAnna;K\nBert;B\n", "Anna;X\n",
         "Name;Ort\nBert;B\n", 1},
        {"the first column: the list's header, with other columns", firstColumn,
         "Name;Ort\nAnna;K\n", "name;Grund\nAnna;X\n", "Name;Ort\n", 1},
        {"a first line without a key: the same line is the header", mailColumn, "Kunden\nA;a@x\n",
         "Kunden\nZ;a@x\n", "Kunden\n", 1},
        {"named columns: always its header", MailFromHeader(), "Name;Mail\nA;a@x\nB;b@x\n",
         "Mail;Name\nb@x;Q\n", "Name;Mail\nA;a@x\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::ReferenceFileResult expected =
            test::ReferenceFilterFile(c.list, c.options, {c.other});
        EXPECT_EQ(expected.result.output, c.result) << "the model";
        TempDir dir;
        const RunResult memory = RunAgainst(dir, c.list, {c.other}, c.options);
        ASSERT_EQ(memory.report.outcome, RunOutcome::Written);
        EXPECT_EQ(memory.result, c.result);
        EXPECT_EQ(memory.report.found, c.found);
        ExpectSameInParts(dir, c.list, {c.other}, c.options, false, memory, expected.result);
    }
}

// The same on random lists: other lists led by the list's header, spelled
// another way, or by an entry.
TEST(Exclude, OtherListsWithAndWithoutTheListsHeaderAgreeWithTheModel)
{
    std::mt19937 random(3535);
    Coverage coverage;
    int entriesFirst = 0; // rounds where an other list's first line was an entry found
    for (int round = 0; round < 160; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        FilterOptions options = RandomOptions(random);
        options.header = true;
        const std::string header = options.multiColumn ? "Name;Mail;Ort" : "Name";
        const int fields = options.multiColumn ? 3 : 1;
        const std::string text = RandomRows(random, header, false, fields);
        std::vector<std::string> others;
        for (int n = static_cast<int>(random() % 2) + 1; n > 0; --n) {
            const int lead = static_cast<int>(random() % 3);
            const std::string first = lead == 0 ? header
                                      : lead == 1
                                          ? (options.multiColumn ? " name ;MAIL;ort" : "NAME")
                                          : "";
            others.push_back(RandomRows(random, first, false, fields));
        }
        const test::ReferenceFileResult expected = test::ReferenceFilterFile(text, options, others);
        TempDir dir;
        const RunResult memory = RunAgainst(dir, text, others, options);
        ExpectAsModel(memory, expected.result, text, text, coverage);
        ExpectSameInParts(dir, text, others, options, false, memory, expected.result);
        if (memory.report.removed) {
            for (const RemovedLine& r : memory.report.removed->Numbered(text)) {
                entriesFirst += r.otherList != 0 && r.keptLine == 1 ? 1 : 0;
            }
        }
    }
    EXPECT_GT(coverage.completed, 80);
    EXPECT_GT(coverage.found, 40);
    EXPECT_GT(entriesFirst, 5);
}

TEST(Exclude, LinesFoundElsewhereAreToldApartFromDuplicates)
{
    TempDir dir;
    FilterOptions options;
    options.keep = KeepRule::Last;
    // Line 1 and 4 stand in the second other list (its line 2), line 2 is
    // a duplicate of line 5, which stays as the last of its key.
    const RunResult run = RunAgainst(dir, "Anna\nBerta\nCarl\nanna\nberta\n",
                                     {"Dora\n", "Emil\r\nANNA\r\n"}, options);
    ASSERT_EQ(run.report.outcome, RunOutcome::Written);
    EXPECT_EQ(run.result, "Carl\nberta\n");
    EXPECT_EQ(run.report.entries, 2);
    EXPECT_EQ(run.report.duplicates, 1);
    EXPECT_EQ(run.report.found, 2);
    EXPECT_EQ(run.report.emptyLines, 0u);
    ASSERT_TRUE(run.report.removed);
    EXPECT_EQ(run.report.removed->otherLists(),
              (std::vector<std::string>{dir.file("andere1.csv"), dir.file("andere2.csv")}));
    EXPECT_EQ(Named(run.report, "Anna\nBerta\nCarl\nanna\nberta\n"),
              (std::vector<std::pair<uint64_t, uint64_t>>{
                  {1, RemovedLines::Found(1, 2)}, {2, 5}, {4, RemovedLines::Found(1, 2)}}));
    EXPECT_EQ(RemovedLines::Found(1, 2), test::ReferenceFound(1, 2));
}

// The run in parts against the run in memory where their ways part: a key
// too long to be held, compared by its place in the list with an other
// list's key; which list's fault is told first.
TEST(Exclude, InPartsLongKeysAndFaultsOfBothListsAsInMemory)
{
    const std::string longKey(40000, 'x');
    const std::string longUpper(40000, 'X');
    struct Case
    {
        const char* name;
        std::string list;
        std::vector<std::string> others;
        FilterOptions options;
        RunOutcome outcome;
        int found;
        bool otherNamed; // the fault is the other list's
    };
    const FilterOptions semicolon = Semicolon();
    const FilterOptions named = MailFromHeader();
    FilterOptions longLast;
    longLast.keep = KeepRule::Last;
    const Case cases[] = {
        {"a long key found in an other list",
         "a\n" + longKey + "\nb\n" + longKey + "\n",
         {"c\n" + longUpper + "\n"},
         {},
         RunOutcome::Written,
         2,
         false},
        {"a long key kept last, not found",
         longKey + "\na\n" + longKey + "y\n" + longKey + "\n",
         {longKey + "z\n"},
         longLast,
         RunOutcome::Written,
         0,
         false},
        {"a long first column found",
         longKey + ";1\na;2\n",
         {"b;1\r\n" + longUpper + ";9\r\n"},
         semicolon,
         RunOutcome::Written,
         1,
         false},
        {"both headers lack the column: the list's first",
         "Name;Ort\na;b\n",
         {"Name;Ort\nx;y\n"},
         named,
         RunOutcome::ColumnUnknown,
         0,
         false},
        {"the other's header lacks it",
         "Name;Mail\na;b\n",
         {"Name;Ort\nx;y\n"},
         named,
         RunOutcome::ColumnUnknown,
         0,
         true},
        {"both lack the separator: the other's first",
         "a;1\nohne\n",
         {"b;1\nauch ohne\n"},
         semicolon,
         RunOutcome::SeparatorMissing,
         0,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const RunResult memory = RunAgainst(dir, c.list, c.others, c.options);
        const RunResult parts = RunAgainst(dir, c.list, c.others, c.options, 1);
        EXPECT_EQ(memory.report.outcome, c.outcome);
        EXPECT_EQ(memory.report.found, c.found);
        EXPECT_EQ(memory.report.otherList.empty(), !c.otherNamed);
        test::ExpectSameRun(parts, memory);
        EXPECT_EQ(parts.report.found, memory.report.found);
        EXPECT_EQ(parts.report.otherList, memory.report.otherList);
        EXPECT_EQ(parts.report.unknownColumn, memory.report.unknownColumn);
        EXPECT_EQ(parts.report.headerNames, memory.report.headerNames);
    }
}

// A run in parts reads a large other list twice before the passes over the
// list: stopped at any question meanwhile, it changes nothing and leaves
// nothing.
TEST(Exclude, InPartsAStopWhileTheOtherListsAreReadLeavesAllAsItWas)
{
    TempDir dir;
    const std::string text = "a\nb\nZeile 7\n";
    std::string other;
    for (int i = 0; i < 200000; ++i) {
        other += "Zeile " + std::to_string(i) + "\n";
    }
    const std::string list = dir.write("liste.txt", text);
    FilterOptions options;
    options.excludeLists = {dir.write("sperre.txt", other)};
    // Asked before the passes over the list start: while the other list is
    // examined and its keys are taken.
    test::RecordingObserver counting;
    int questions = 0;
    int whileKeysAreTaken = 0; // after the list is examined: its 200000 keys
    counting.answer = [&](int) {
        if (counting.passes.size() >= 2) {
            return false;
        }
        ++questions;
        whileKeysAreTaken += counting.passes.size() == 1 ? 1 : 0;
        return true;
    };
    const RunReport first = RunFilter(list, options, counting, {.dryRun = true, .memoryLimit = 1});
    ASSERT_EQ(first.outcome, RunOutcome::Stopped);
    EXPECT_GE(whileKeysAreTaken, 3) << "asked every 65536 lines";
    for (int stop = 1; stop <= questions; ++stop) {
        SCOPED_TRACE("stopped at question " + std::to_string(stop));
        test::RecordingObserver stopping;
        stopping.answer = [stop](int call) { return call < stop; };
        const RunReport report = RunFilter(list, options, stopping, {.memoryLimit = 1});
        EXPECT_EQ(report.outcome, RunOutcome::Stopped);
        EXPECT_TRUE(report.inParts);
        EXPECT_EQ(TempDir::read(list), text);
        EXPECT_EQ(TempDir::read(options.excludeLists[0]), other);
        EXPECT_EQ(dir.entryCount(), 2u);
    }
}

// What an other list may be, and what the run says when it cannot be taken:
// nothing is written, and the report names that list.
TEST(Exclude, OtherListsThatCannotBeTakenStopTheRunBeforeAnythingIsWritten)
{
    struct Case
    {
        const char* name;
        RunOutcome outcome;
        // Makes the other list in dir beside list (its path); returns its path.
        std::string (*make)(const TempDir& dir, const std::string& list);
        FilterOptions options = {};
    };
    const FilterOptions semicolon = Semicolon();
    const FilterOptions named = MailFromHeader();
    const Case cases[] = {
        {"missing", RunOutcome::OtherMissing,
         [](const TempDir& dir, const std::string&) { return dir.file("fehlt.txt"); }},
        {"a link to nothing", RunOutcome::OtherMissing,
         [](const TempDir& dir, const std::string&) {
             std::filesystem::create_symlink(dir.file("nichts"), dir.file("link"));
             return dir.file("link");
         }},
        {"a folder", RunOutcome::OtherNotFile,
         [](const TempDir& dir, const std::string&) { return dir.path(); }},
        {"a pipe", RunOutcome::OtherNotFile,
         [](const TempDir& dir, const std::string&) {
             ::mkfifo(dir.file("pipe").c_str(), 0600);
             return dir.file("pipe");
         }},
        {"no text", RunOutcome::OtherNotText,
         [](const TempDir& dir, const std::string&) {
             return dir.write("tabelle.xls", std::string("a\0b\r\n", 5));
         }},
        {"the list itself", RunOutcome::OtherIsList,
         [](const TempDir&, const std::string& list) { return list; }},
        {"the list by a link", RunOutcome::OtherIsList,
         [](const TempDir& dir, const std::string& list) {
             std::filesystem::create_symlink(list, dir.file("verweis.csv"));
             return dir.file("verweis.csv");
         }},
        {"the list by a second name", RunOutcome::OtherIsList,
         [](const TempDir& dir, const std::string& list) {
             ::link(list.c_str(), dir.file("zweitname.csv").c_str());
             return dir.file("zweitname.csv");
         }},
        {"the backup by a second name", RunOutcome::OtherIsBackup,
         [](const TempDir& dir, const std::string& list) {
             dir.write("liste.csv.BAK", "b;1\n");
             ::link((list + ".BAK").c_str(), dir.file("alt.csv").c_str());
             return dir.file("alt.csv");
         }},
        {"a line without the separator", RunOutcome::SeparatorMissing,
         [](const TempDir& dir, const std::string&) {
             return dir.write("sperre.csv", "x;1\r\nohne\r\n");
         },
         semicolon},
        {"a named column its header lacks", RunOutcome::ColumnUnknown,
         [](const TempDir& dir, const std::string&) {
             return dir.write("sperre.csv", "Name;Ort\nx;y\n");
         },
         named},
        {"a line without the named column", RunOutcome::ColumnMissing,
         [](const TempDir& dir, const std::string&) {
             return dir.write("sperre.csv", "Ort;Mail\nx;y\nz\n");
         },
         named},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string content = "Name;Mail\na;1\nb;1\n";
        const std::string list = dir.write("liste.csv", content);
        FilterOptions options = c.options;
        options.excludeLists = {c.make(dir, list)};
        test::RecordingObserver observer;
        const RunReport report = RunFilter(list, options, observer);
        EXPECT_EQ(report.outcome, c.outcome);
        EXPECT_EQ(report.otherList, options.excludeLists[0]);
        EXPECT_EQ(TempDir::read(list), content);
        if (c.outcome == RunOutcome::SeparatorMissing) {
            EXPECT_EQ(report.linesDone + 1, 2u) << "the other list's line";
            EXPECT_EQ(report.lineStart, "ohne");
        }
        if (c.outcome == RunOutcome::ColumnMissing) {
            EXPECT_EQ(report.linesDone + 1, 3u);
            EXPECT_EQ(report.missingColumn, 2u);
        }
        if (c.outcome != RunOutcome::OtherIsBackup) {
            EXPECT_FALSE(TempDir::exists(list + ".BAK")) << "no backup made";
        }
    }
}

TEST(Exclude, AnOtherListThatMayNotBeReadStopsTheRun)
{
    TempDir dir;
    const std::string list = dir.write("liste.txt", "a\nb\n");
    const std::string other = dir.write("sperre.txt", "a\n");
    sys::ScopedOps scoped;
    static std::string refused;
    refused = other;
    sys::Current().open = [](const char* path, int flags, mode_t mode) {
        if (refused == path) {
            errno = EACCES;
            return -1;
        }
        return sys::RealOps().open(path, flags, mode);
    };
    FilterOptions options;
    options.excludeLists = {other};
    test::RecordingObserver observer;
    const RunReport report = RunFilter(list, options, observer);
    EXPECT_EQ(report.outcome, RunOutcome::OtherUnreadable);
    EXPECT_EQ(report.systemError, EACCES);
    EXPECT_EQ(TempDir::read(list), "a\nb\n");
}

TEST(Exclude, EmptyOtherListsRemoveNothingAndAreNeverChanged)
{
    TempDir dir;
    FilterOptions options;
    options.multiColumn = true;
    options.separatorCode = ';';
    options.header = true;
    options.keyColumns = {"Mail"};
    const std::string other = dir.write("leer.csv", "");
    const std::string sperre = dir.write("sperre.csv", "Mail;Name\r\n1;x\r\n");
    const std::string list = dir.write("liste.csv", "Name;Mail\na;1\nb;2\nc;2\n");
    options.excludeLists = {other, sperre};
    test::RecordingObserver observer;
    const RunReport report = RunFilter(list, options, observer);
    ASSERT_EQ(report.outcome, RunOutcome::Written);
    EXPECT_EQ(TempDir::read(list), "Name;Mail\nb;2\n");
    EXPECT_EQ(report.found, 1);
    EXPECT_EQ(report.duplicates, 1);
    EXPECT_EQ(TempDir::read(other), "");
    EXPECT_EQ(TempDir::read(sperre), "Mail;Name\r\n1;x\r\n");
}

TEST(Exclude, UndoTakesTheWholeRunBack)
{
    TempDir dir;
    const std::string list = dir.write("liste.txt", "a\nb\nc\nb\n");
    FilterOptions options;
    options.excludeLists = {dir.write("sperre.txt", "c\n")};
    test::RecordingObserver observer;
    const RunReport report = RunFilter(list, options, observer);
    ASSERT_EQ(report.outcome, RunOutcome::Written);
    EXPECT_EQ(TempDir::read(list), "a\nb\n");
    const RunFiles files{report.listAfter, report.backupAfter};
    EXPECT_EQ(UndoRun(list, &files).result, UndoResult::Done);
    EXPECT_EQ(TempDir::read(list), "a\nb\nc\nb\n");
    EXPECT_EQ(TempDir::read(options.excludeLists[0]), "c\n");
}

} // namespace
} // namespace lk
