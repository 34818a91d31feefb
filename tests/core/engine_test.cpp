#include "filter/walk/engine.hpp"
#include "filter/walk/scan_layout.hpp"
#include "support/guarded_copy.hpp"
#include "support/reference_filter.hpp"
#include "support/string_sink.hpp"
#include "support/walk_variants.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <random>
#include <thread>

#include <sched.h>

namespace lk {
namespace {

using test::CollidingHash;
using test::StringSink;

struct Outcome
{
    WalkResult result;
    std::string output;
    int32_t entries;
    int32_t duplicates;
    uint64_t stoppedAt;
};

class CountingObserver : public WalkObserver
{
public:
    std::vector<uint64_t> lines;
    std::vector<std::tuple<uint64_t, int32_t, int32_t>> checkpoints;
    uint64_t stopAt = std::numeric_limits<uint64_t>::max();
    bool recordLines = true;

    void OnLine(uint64_t index) override
    {
        if (recordLines) {
            lines.push_back(index);
        }
    }
    bool OnCheckpoint(uint64_t index, int32_t e, int32_t d) override
    {
        checkpoints.emplace_back(index, e, d);
        return index < stopAt;
    }
};

Outcome Filter(const std::string& content, FilterOptions options, CountingObserver& observer,
               const WalkSettings& settings = {})
{
    // The list ends where unreadable memory begins, so that reading a byte
    // past its end faults.
    const test::GuardedCopy list(content);
    const std::string_view view = list.view();
    const FileLayout layout = ScanLayout(view);
    StringSink sink;
    const WalkReport r = FilterLines(view, layout, options, observer, sink, settings);
    EXPECT_EQ(view, content) << "the list itself is never changed";
    return {r.result, sink.bytes, r.entryCount, r.duplicateCount, r.stoppedAtLine};
}

Outcome Filter(const std::string& content, FilterOptions options = {},
               const WalkSettings& settings = {})
{
    CountingObserver observer;
    observer.recordLines = false;
    return Filter(content, options, observer, settings);
}

const WalkSettings kRealHash{};
// Every key collides with every other of the same length class, so the byte
// comparison of stored keys decides every single line.
const WalkSettings kCollidingHash{0, 0, CollidingHash};
// Blocks of a few lines send even a short list through every stage of the
// two-thread walk, and through its one-thread form.
const WalkSettings kSmallBlocks{0, 0, nullptr, 3};
const WalkSettings kCollidingSmallBlocks{0, 0, CollidingHash, 2};
const WalkSettings kSmallBlocksOneThread{0, 0, nullptr, 3, 1};
// Keys of a few bytes lower-cased in pieces, hashed and compared as the
// longest keys are.
const WalkSettings kKeysInPieces{0, 0, nullptr, 0, 2, nullptr, 3};
const WalkSettings kCollidingKeysInPieces{0, 0, CollidingHash, 2, 2, nullptr, 2};
const WalkSettings* const kAllWalks[] = {&kRealHash,
                                         &kCollidingHash,
                                         &kSmallBlocks,
                                         &kCollidingSmallBlocks,
                                         &kSmallBlocksOneThread,
                                         &kKeysInPieces,
                                         &kCollidingKeysInPieces};

FilterOptions Opts(bool caseSensitive, bool multiColumn = false, char separator = '\t')
{
    return {caseSensitive, multiColumn, separator};
}

// The engine, with the real and with a colliding hash, gives the reference
// model's output and counts.
void ExpectAgreesWithReference(const std::string& content, const FilterOptions& options, int round)
{
    const auto expected = test::ReferenceFilter(content, options);
    for (const WalkSettings* settings : kAllWalks) {
        const Outcome o = Filter(content, options, *settings);
        if (expected.separatorMissing) {
            EXPECT_EQ(o.result, WalkResult::SeparatorMissing) << round;
            continue;
        }
        EXPECT_EQ(o.result, WalkResult::Completed) << round;
        EXPECT_EQ(o.output, expected.output) << "round " << round;
        EXPECT_EQ(o.entries, expected.entries) << round;
        EXPECT_EQ(o.duplicates, expected.duplicates) << round;
    }
}

struct Case
{
    const char* name;
    std::string input;
    FilterOptions options;
    std::string output;
    int32_t entries;
    int32_t duplicates;
};

// Every kind of walk gives the case's output and counts, as the reference
// model does.
void ExpectEveryWalkGives(const Case& c)
{
    for (const WalkSettings* settings : kAllWalks) {
        const Outcome o = Filter(c.input, c.options, *settings);
        EXPECT_EQ(o.result, WalkResult::Completed) << c.name;
        EXPECT_EQ(o.output, c.output) << c.name;
        EXPECT_EQ(o.entries, c.entries) << c.name;
        EXPECT_EQ(o.duplicates, c.duplicates) << c.name;
    }
    ExpectAgreesWithReference(c.input, c.options, 0);
}

TEST(FilterLines, KeepsFirstOccurrencesByTheRules)
{
    const Case cases[] = {
        {"empty file", "", Opts(false), "", 0, 0},
        {"only empty lines", "\r\n\r\n\r\n", Opts(false), "", 0, 0},
        {"case ignored", "Apfel\r\nAPFEL\r\n", Opts(false), "Apfel\r\n", 1, 1},
        {"case kept", "Apfel\r\nAPFEL\r\n", Opts(true), "Apfel\r\nAPFEL\r\n", 2, 0},
        {"last line gets CR LF", "a\r\nb", Opts(true), "a\r\nb\r\n", 2, 0},
        {"empty lines dropped, not counted", "a\r\n\r\nb\r\n\r\na\r\n", Opts(true), "a\r\nb\r\n", 2,
         1},
        {"blanks are not empty", " \r\n \r\na \r\na\r\n", Opts(true), " \r\na \r\na\r\n", 3, 1},
        {"no line end at all", "abc", Opts(true), "abc\r\n", 1, 0},
        {"LF list", "b\na\nb\n\nA\n", Opts(false), "b\na\n", 2, 2},
        {"LF list without last LF", "b\na\nb", Opts(true), "b\na\n", 2, 1},
        {"a CR LF makes LF ordinary", "a\nb\r\na\nb\r\nc\n", Opts(true), "a\nb\r\nc\n\r\n", 2, 1},
        {"lone CR inside a line", "a\rb\r\na\rb\r\nb\r", Opts(true), "a\rb\r\nb\r\r\n", 2, 1},
        {"CR alone cuts a list without LF", "b\ra\rB\r\rc", Opts(false), "b\ra\rc\r", 3, 1},
        {"CR list, first column", "k;1\rk;2\rm;3\r", Opts(true, true, ';'), "k;1\rm;3\r", 2, 1},
        {"an LF anywhere makes CR ordinary", "a\ra\na\ra\n", Opts(true), "a\ra\n", 1, 1},
        {"x CR y stays unique after x and y", "x\r\ny\r\nx\ry\r\n", Opts(true),
         "x\r\ny\r\nx\ry\r\n", 3, 0},
        {"x and y stay unique after x CR y", "x\ry\r\nx\r\ny\r\n", Opts(true), "x\ry\r\nx\r\ny\r\n",
         3, 0},
        {"first column decides", "a;b;c\r\na;x\r\n", Opts(true, true, ';'), "a;b;c\r\n", 1, 1},
        {"empty key", ";x\r\n;y\r\nb;\r\n", Opts(true, true, ';'), ";x\r\nb;\r\n", 2, 1},
        {"space separator", "k v\r\nk w\r\nK x\r\n", Opts(false, true, ' '), "k v\r\n", 1, 2},
        {"tab separator, case", "Mail@X.DE\tA\r\nmail@x.de\tB\r\n", Opts(false, true, '\t'),
         "Mail@X.DE\tA\r\n", 1, 1},
        {"UTF-8 umlauts", "MÜLLER\r\nMüller\r\nmüller\r\n", Opts(false), "MÜLLER\r\n", 1, 2},
        {"UTF-8 beyond Latin", "ΣΟΦΊΑ\r\nσοφία\r\n", Opts(false), "ΣΟΦΊΑ\r\n", 1, 1},
        {"Windows-1252 umlauts", "M\xDCLLER\r\nM\xFCller\r\n", Opts(false), "M\xDCLLER\r\n", 1, 1},
        {"Windows-1252 extras", "\x8A\x8C\x8E\x9F\r\n\x9A\x9C\x9E\xFF\r\n", Opts(false),
         "\x8A\x8C\x8E\x9F\r\n", 1, 1},
        {"multiplication sign has no lower case", "\xD7\xE9\r\n\xF7\xE9\r\n", Opts(false),
         "\xD7\xE9\r\n\xF7\xE9\r\n", 2, 0},
        {"NUL bytes are ordinary", std::string("a\0b\r\na\0c\r\na\0b", 13), Opts(true),
         std::string("a\0b\r\na\0c\r\n", 10), 2, 1},
        {"byte-order mark belongs to the first line",
         "\xEF\xBB\xBF"
         "a\r\na\r\n",
         Opts(false),
         "\xEF\xBB\xBF"
         "a\r\na\r\n",
         2, 0},
    };
    for (const Case& c : cases) {
        const Outcome o = Filter(c.input, c.options);
        EXPECT_EQ(o.result, WalkResult::Completed) << c.name;
        EXPECT_EQ(o.output, c.output) << c.name;
        EXPECT_EQ(o.entries, c.entries) << c.name;
        EXPECT_EQ(o.duplicates, c.duplicates) << c.name;
    }
}

FilterOptions Keeping(KeepRule keep, bool caseSensitive = true, bool multiColumn = false)
{
    FilterOptions options = Opts(caseSensitive, multiColumn, ';');
    options.keep = keep;
    return options;
}

TEST(FilterLines, KeepsTheLastLineOrOnlyUniqueLinesInFileOrder)
{
    const Case cases[] = {
        {"last: each key's last line, where it stands", "a\r\nb\r\na\r\nc\r\nb\r\na\r\n",
         Keeping(KeepRule::Last), "c\r\nb\r\na\r\n", 3, 3},
        {"last: its own spelling", "Apfel\r\nAPFEL\r\nBirne\r\n", Keeping(KeepRule::Last, false),
         "APFEL\r\nBirne\r\n", 2, 1},
        {"last: first column", "a;1\r\nb;2\r\na;3\r\n", Keeping(KeepRule::Last, true, true),
         "b;2\r\na;3\r\n", 2, 1},
        {"last: the last line without its line end gets one", "a\nb\na", Keeping(KeepRule::Last),
         "b\na\n", 2, 1},
        {"last: nothing repeats", "x\ny\n", Keeping(KeepRule::Last), "x\ny\n", 2, 0},
        {"unique: every line of a repeated key goes", "a\r\nb\r\na\r\nc\r\na\r\n",
         Keeping(KeepRule::UniqueOnly), "b\r\nc\r\n", 2, 3},
        {"unique: empty lines dropped, not counted", "a\n\nb\n\nB\n",
         Keeping(KeepRule::UniqueOnly, false), "a\n", 1, 2},
        {"unique: nothing left", "a\ra\r", Keeping(KeepRule::UniqueOnly), "", 0, 2},
        {"unique: a CR list", "a\rb\ra\r", Keeping(KeepRule::UniqueOnly), "b\r", 1, 2},
    };
    for (const Case& c : cases) {
        ExpectEveryWalkGives(c);
    }
}

TEST(FilterLines, KeepRulesAgreeWithTheReferenceModelOnRandomLists)
{
    const std::vector<std::string> pieces = {"a", "A", "b", "\r",   "\n", "\r\n",
                                             ";", "ä", "Ä", "\xC4", ""};
    std::mt19937 rng(2411);
    for (int round = 0; round < 1500; ++round) {
        std::string content;
        const int n = static_cast<int>(rng() % 40);
        for (int i = 0; i < n; ++i) {
            content += pieces[rng() % pieces.size()];
        }
        if (round % 3 == 0) {
            // A list of CRs alone.
            std::replace(content.begin(), content.end(), '\n', '\r');
        }
        const KeepRule keep = round % 2 == 0 ? KeepRule::Last : KeepRule::UniqueOnly;
        ExpectAgreesWithReference(content, Keeping(keep, rng() % 2 == 0, rng() % 2 == 0), round);
    }
}

TEST(FilterLines, MissingSeparatorStopsAtItsLine)
{
    for (const WalkSettings* settings : kAllWalks) {
        const Outcome o =
            Filter("k1;x\r\n\r\nk2\r\nk1;y\r\nk3\r\n", Opts(true, true, ';'), *settings);
        EXPECT_EQ(o.result, WalkResult::SeparatorMissing);
        EXPECT_EQ(o.stoppedAt, 2u);
        EXPECT_EQ(o.entries, 1);
        EXPECT_EQ(o.output, "") << "the run held back in the sink is never handed over";
    }
}

TEST(FilterLines, ReportsEveryLineAndCountsEvery32nd)
{
    std::string content;
    for (int i = 0; i < 70; ++i) {
        content += (i % 2 ? "same\r\n" : "line" + std::to_string(i) + "\r\n");
    }
    for (const WalkSettings* settings : kAllWalks) {
        CountingObserver observer;
        const Outcome o = Filter(content, Opts(true), observer, *settings);
        ASSERT_EQ(o.result, WalkResult::Completed);
        ASSERT_EQ(observer.lines.size(), 71u); // the trailing CR LF makes an empty last line
        for (uint64_t i = 0; i < observer.lines.size(); ++i) {
            ASSERT_EQ(observer.lines[i], i) << "every line once, in file order";
        }
        using CP = std::tuple<uint64_t, int32_t, int32_t>;
        const std::vector<CP> expected = {CP{0, 0, 0}, CP{32, 17, 15}, CP{64, 33, 31}};
        EXPECT_EQ(observer.checkpoints, expected);
        EXPECT_EQ(o.entries, 36);
        EXPECT_EQ(o.duplicates, 34);
    }
}

TEST(FilterLines, StopsWhenTheObserverSaysSo)
{
    std::string content;
    for (int i = 0; i < 100; ++i) {
        content += "z" + std::to_string(i) + "\r\n";
    }
    for (const WalkSettings* settings : kAllWalks) {
        CountingObserver observer;
        observer.stopAt = 64;
        const Outcome o = Filter(content, Opts(true), observer, *settings);
        EXPECT_EQ(o.result, WalkResult::Stopped);
        EXPECT_EQ(o.stoppedAt, 64u);
        EXPECT_EQ(observer.lines.back(), 64u);
        EXPECT_EQ(observer.checkpoints.size(), 3u);
    }
}

TEST(FilterLines, ALargeTableIsPreparedWhileTheObserverAnswers)
{
    // Four million short lines get tables of 40 MB up front, which the two
    // threads map in pieces before the first line; between the pieces the
    // observer is asked, and may end the walk there.
    std::string content;
    for (int i = 0; i < 4000000; ++i) {
        content += std::to_string(i) + "\n";
    }
    class Preparing : public CountingObserver
    {
    public:
        int asked = 0;
        int stopAt = 0; // 0: never
        bool OnPreparing() override
        {
            if (++asked != stopAt) {
                return true;
            }
            // Meanwhile the helper has mapped its pieces and cut the first
            // block, and sleeps until this thread has mapped its own: the
            // end must wake it.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            return false;
        }
    };
    Preparing observer;
    observer.recordLines = false;
    const Outcome o = Filter(content, Opts(true), observer);
    EXPECT_EQ(o.result, WalkResult::Completed);
    EXPECT_EQ(o.entries, 4000000);
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    if (::sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) < 2) {
        GTEST_SKIP() << "one processor: the walk keeps to one thread and maps nothing ahead";
    }
    ASSERT_GE(observer.asked, 1);

    Preparing ending;
    ending.stopAt = 1;
    const Outcome ended = Filter(content, Opts(true), ending);
    EXPECT_EQ(ended.result, WalkResult::Stopped);
    EXPECT_EQ(ended.stoppedAt, 0u);
    EXPECT_TRUE(ending.checkpoints.empty());
    EXPECT_EQ(ended.output, "");
}

TEST(FilterLines, ACountThatWouldOverflowEndsTheWalk)
{
    for (const WalkSettings* walk : kAllWalks) {
        CountingObserver observer;
        WalkSettings settings = *walk;
        settings.startEntries = std::numeric_limits<int32_t>::max() - 1;
        const Outcome o = Filter("a\r\nb\r\nc\r\nd\r\n", Opts(true), observer, settings);
        EXPECT_EQ(o.result, WalkResult::CountOverflow);
        EXPECT_EQ(o.stoppedAt, 1u);
        EXPECT_EQ(o.entries, std::numeric_limits<int32_t>::max());
    }
}

// Keeping the last or only unique lines, the pass after the walk goes line
// by line only near the largest count, to know where a count overflows;
// elsewhere it hands on whole stretches of kept lines. Both give the same
// lines, and count on from where the walk started.
TEST(FilterLines, KeepingCountsOnFromAStartAsFarAsTheLargestCount)
{
    const std::string list = "a\r\n\r\nb\r\nA\r\n  \r\nc\r\nb\r\nd"; // eight lines
    struct Rule
    {
        KeepRule keep;
        std::string output;
        int32_t entries;
        int32_t duplicates;
    };
    const Rule rules[] = {{KeepRule::Last, "A\r\nc\r\nb\r\nd\r\n", 4, 2},
                          {KeepRule::UniqueOnly, "c\r\nd\r\n", 2, 4}};
    constexpr int32_t kLargest = std::numeric_limits<int32_t>::max();
    const auto keeping = [](KeepRule keep) {
        FilterOptions options = Opts(false);
        options.keep = keep;
        options.ignoreBlanks = true;
        return options;
    };
    for (const Rule& rule : rules) {
        SCOPED_TRACE(static_cast<int>(rule.keep));
        for (const int32_t start : {0, 1000, kLargest - 7}) {
            WalkSettings settings;
            settings.startEntries = start;
            settings.startDuplicates = start / 2;
            const Outcome o = Filter(list, keeping(rule.keep), settings);
            ASSERT_EQ(o.result, WalkResult::Completed);
            EXPECT_EQ(o.output, rule.output);
            EXPECT_EQ(o.entries, start + rule.entries);
            EXPECT_EQ(o.duplicates, start / 2 + rule.duplicates);
        }
    }
    // Where a count overflows: the walk counts the keys as it goes and stops
    // at the second; with only unique lines the first lines go too, besides
    // the walk's two duplicates, so the pass stops where the walk did not, at
    // the third line that goes.
    struct Overflow
    {
        KeepRule keep;
        int32_t entries;
        int32_t duplicates;
        uint64_t stoppedAt;
    };
    const Overflow overflows[] = {{KeepRule::Last, kLargest - 1, 0, 2},
                                  {KeepRule::UniqueOnly, kLargest - 1, 0, 2},
                                  {KeepRule::UniqueOnly, 0, kLargest - 2, 3}};
    for (const Overflow& c : overflows) {
        WalkSettings settings;
        settings.startEntries = c.entries;
        settings.startDuplicates = c.duplicates;
        const Outcome o = Filter(list, keeping(c.keep), settings);
        EXPECT_EQ(o.result, WalkResult::CountOverflow);
        EXPECT_EQ(o.stoppedAt, c.stoppedAt);
        EXPECT_EQ(std::max(o.entries, o.duplicates), kLargest);
    }
}

TEST(FilterLines, ASingleLineOf100MB)
{
    std::string big(100u << 20, 'x');
    big[12345] = 'Q';
    const std::string content = big + "\r\n" + big + "\r\n";
    const Outcome o = Filter(content, Opts(false));
    EXPECT_EQ(o.entries, 1);
    EXPECT_EQ(o.duplicates, 1);
    EXPECT_TRUE(o.output == big + "\r\n");
}

TEST(FilterLines, ManyShortUniqueLinesAndAHalfThatGrowsItsTable)
{
    // The tables are made for every line from the start. A hash that sends
    // every key into the same half makes that half's table outgrow its first
    // size; rehashing must not lose or confuse keys.
    const WalkSettings oneHalf{0, 0, [](std::string_view key) {
                                   return std::hash<std::string_view>{}(key) &
                                          ~uint64_t{0xFF000000};
                               }};
    for (const WalkSettings* settings : {&kRealHash, &oneHalf}) {
        for (const bool caseSensitive : {true, false}) {
            std::string content;
            for (int i = 0; i < 300000; ++i) {
                content += std::to_string(i % 200000) + (i % 3 ? "A\n" : "a\n");
            }
            const auto expected = test::ReferenceFilter(content, Opts(caseSensitive));
            const Outcome o = Filter(content, Opts(caseSensitive), *settings);
            EXPECT_EQ(o.entries, expected.entries);
            EXPECT_EQ(o.duplicates, expected.duplicates);
            EXPECT_TRUE(o.output == expected.output);
        }
    }
}

TEST(FilterLines, AgreesWithTheReferenceModelOnRandomLists)
{
    // Small alphabets make collisions, stray CRs and LFs, separators and case
    // pairs frequent.
    const std::vector<std::string> pieces = {"a",    "A", "b",  "\r",       "\n",   "\r\n", ";",
                                             "\t",   " ", "ä",  "Ä",        "\xC4", "\xE4", "\x8A",
                                             "\x9A", "ß", "\"", "\xCC\x88", "u",    ""};
    std::mt19937 rng(20261213);
    for (int round = 0; round < 3000; ++round) {
        std::string content;
        const int n = static_cast<int>(rng() % 40);
        for (int i = 0; i < n; ++i) {
            content += pieces[rng() % pieces.size()];
        }
        const FilterOptions options =
            Opts(rng() % 2 == 0, rng() % 2 == 0, std::string(";\t ")[rng() % 3]);
        ExpectAgreesWithReference(content, options, round);
    }
}

TEST(FilterLines, IgnoresCaseForEveryByteOfWindows1252AtEveryPlace)
{
    // Keys long enough for the sixteen-bytes-at-a-time paths, with each byte
    // value at each place of the first and the overlapping last sixteen; the
    // stray \xFF keeps the list from being UTF-8.
    for (int b = 1; b < 256; ++b) {
        if (b == '\r' || b == '\n') {
            continue;
        }
        std::string content = "\xFF\r\n";
        for (size_t length : {16u, 23u}) {
            for (size_t at = 0; at < length; ++at) {
                std::string key(length, 'Q');
                key[at] = static_cast<char>(b);
                content += key + "\r\n" + test::ReferenceLower(key, false) + "\r\n";
                std::string upper = key;
                for (char& c : upper) {
                    c = c == 'Q' ? 'q' : c;
                }
                content += upper + "\r\n";
            }
        }
        ExpectAgreesWithReference(content, Opts(false), b);
    }
}

TEST(FilterLines, IgnoresCaseForEveryLatinLetterOfUtf8AtTheEdgesOfSixteen)
{
    // The same for the two-byte letters and signs of UTF-8 from U+0080 to
    // U+017F, all in one list, so that letters that a mistake in the
    // sixteen-bytes-at-a-time path would make alike (× and ÷) meet; once in
    // a list that is UTF-8 and once, behind a stray \xFF, in one folded line
    // by line.
    std::string content;
    for (char16_t c = 0x80; c < 0x180; ++c) {
        const std::string letter = {static_cast<char>(0xC0 | (c >> 6)),
                                    static_cast<char>(0x80 | (c & 0x3F))};
        // Places at both ends of the first sixteen bytes, across their end
        // and in the overlapping last sixteen of a key of 23.
        const std::pair<size_t, size_t> places[] = {{16, 0},  {16, 7},  {16, 14}, {23, 0},
                                                    {23, 6},  {23, 7},  {23, 13}, {23, 14},
                                                    {23, 15}, {23, 16}, {23, 21}};
        for (const auto& [length, at] : places) {
            std::string key(length - 2, 'Q');
            key.insert(at, letter);
            content += key + "\r\n" + test::ReferenceLower(key, true) + "\r\n";
            std::string upper = key;
            for (char& ch : upper) {
                ch = ch == 'Q' ? 'q' : ch;
            }
            content += upper + "\r\n";
        }
    }
    ExpectAgreesWithReference(content, Opts(false), 0);
    ExpectAgreesWithReference("\xFF\r\n" + content, Opts(false), 1);
}

TEST(FilterLines, IgnoringCaseLowersTheTextOfManyLinesAtOnceAsFarAsItIsLatin1)
{
    // Some thousand short lines, lower-cased some kilobytes at a time:
    // letters across the ends of those runs, lines of other UTF-8 that end a
    // run inside a block, and their case pairs after them; every other round
    // with Windows-1252 letters, which make a list folded line by line, every
    // third with the first column as the key.
    const std::vector<std::string> words = {
        "Müller", "MÜLLER", "müller", "Straße", "STRASSE", "KÖLN",  "Köln",  "×",    "÷",
        "ÄÖÜ",    "äöü",    "a",      "B",      " ",       "ΣΟΦΊΑ", "σοφία", "\xC4", "\xE4"};
    std::mt19937 rng(1213);
    for (int round = 0; round < 6; ++round) {
        const size_t kinds = words.size() - (round % 2 == 0 ? 2 : 0);
        std::string content;
        for (int l = 0; l < 1500; ++l) {
            const int n = 1 + static_cast<int>(rng() % 6);
            for (int w = 0; w < n; ++w) {
                // Other UTF-8 and Windows-1252 seldom, so that most runs are long.
                const size_t word = rng() % kinds;
                content += word >= 14 && rng() % 8 != 0 ? words[word % 14] : words[word];
            }
            content += "\r\n";
        }
        ExpectAgreesWithReference(content, Opts(false, round % 3 == 2, ' '), round);
    }
}

TEST(FilterLines, ALargeListWithAStrayByteInEitherHalfStillFoldsItsUtf8Lines)
{
    // Large enough to be checked in two halves at once. "ÄRGER" and "ärger"
    // are one key in UTF-8, wherever a stray byte stands in the list.
    std::string first;
    for (int i = 0; first.size() < kScanSplitFrom / 2 + 100; ++i) {
        first += "Zeile " + std::to_string(i) + " mit Umlaut ö\r\n";
    }
    const std::string second = first + "ÄRGER\r\närger\r\n";
    struct Variant
    {
        const char* name;
        std::string content;
    };
    const Variant variants[] = {
        {"UTF-8 throughout", first + second},
        {"a stray byte in the first half", "\xFF\r\n" + first + second},
        {"a stray byte in the second half", first + second + "\xFF\r\n"},
    };
    const int32_t lines = static_cast<int32_t>(std::count(first.begin(), first.end(), '\n'));
    for (const Variant& v : variants) {
        const Outcome o = Filter(v.content, Opts(false));
        EXPECT_EQ(o.duplicates, lines + 1) << v.name;
    }
}

TEST(FilterLines, InAListThatIsNotUtf8EachLineFoldsByItsOwnBytes)
{
    const Case cases[] = {
        {"UTF-8 Cyrillic beside a stray byte", "\xD0\x8C\xD0\x95\r\n\xD0\x9C\xD0\x95\r\nx\xFF\r\n",
         Opts(false), "\xD0\x8C\xD0\x95\r\n\xD0\x9C\xD0\x95\r\nx\xFF\r\n", 3, 0},
        {"UTF-8 umlauts beside a stray byte", "M\xC3\x9CLLER\r\nM\xC3\xBCller\r\n\xFF\r\n",
         Opts(false), "M\xC3\x9CLLER\r\n\xFF\r\n", 2, 1},
        {"Windows-1252 umlauts beside UTF-8", "M\xDCLLER\r\nM\xFCller\r\n\xC3\xA4\r\n", Opts(false),
         "M\xDCLLER\r\n\xC3\xA4\r\n", 2, 1},
        {"a line with a stray byte folds as Windows-1252", "\xC4RGER\xFF\r\n\xE4rger\xFF\r\n",
         Opts(false), "\xC4RGER\xFF\r\n", 1, 1},
        {"UTF-8 letters in such a line too", "\xC3\x9C\xFF\r\n\xC3\xBC\xFF\r\n", Opts(false),
         "\xC3\x9C\xFF\r\n\xC3\xBC\xFF\r\n", 2, 0},
        {"the whole line decides, not the first column", "\xC3\x9C;\xFF\r\n\xC3\xBC;x\r\n",
         Opts(false, true, ';'), "\xC3\x9C;\xFF\r\n\xC3\xBC;x\r\n", 2, 0},
        {"the same first column in lines of both kinds", "\xC3\x9C;x\r\n\xC3\x9C;\xFF\r\n",
         Opts(false, true, ';'), "\xC3\x9C;x\r\n\xC3\x9C;\xFF\r\n", 2, 0},
        {"a Windows-1252 line after a UTF-8 one that folds alike as Windows-1252",
         "\xC3\x9C\r\n\xE3\x9C\r\n", Opts(false), "\xC3\x9C\r\n\xE3\x9C\r\n", 2, 0},
        {"ASCII lines fold alike either way", "ABC\r\n\xFF\r\nabc\r\n", Opts(false),
         "ABC\r\n\xFF\r\n", 2, 1},
        {"case kept: byte for byte", "\xC3\x9C\r\n\xC3\xBC\r\n\xFF\r\n", Opts(true),
         "\xC3\x9C\r\n\xC3\xBC\r\n\xFF\r\n", 3, 0},
    };
    for (const Case& c : cases) {
        ExpectEveryWalkGives(c);
    }
    // Letters whose UTF-8 bytes Windows-1252's lower case would make equal.
    const char* const pairs[][2] = {{"Ü", "Ì"}, {"Ê", "Ú"}, {"Î", "Þ"}, {"Č", "Ĝ"},
                                    {"Ď", "Ğ"}, {"Ş", "Ŏ"}, {"К", "Њ"}, {"М", "Ќ"},
                                    {"О", "Ў"}, {"ъ", "њ"}, {"Ό", "Μ"}, {"Ί", "Κ"}};
    for (const auto& pair : pairs) {
        const std::string content = std::string(pair[0]) + "\n" + pair[1] + "\nx\xFF\n";
        const Outcome o = Filter(content, Opts(false));
        EXPECT_EQ(o.entries, 3) << pair[0] << pair[1];
        EXPECT_EQ(o.output, content) << pair[0] << pair[1];
    }
}

TEST(FilterLines, AFirstColumnInQuotesRunsToItsClosingQuote)
{
    const FilterOptions semicolon = Opts(true, true, ';');
    const Case cases[] = {
        {"separator inside quotes", "\"Meier; Partner\";K\xF6ln\r\n\"Meier; S\xF6hne\";Bonn\r\n",
         semicolon, "\"Meier; Partner\";K\xF6ln\r\n\"Meier; S\xF6hne\";Bonn\r\n", 2, 0},
        {"same quoted key", "\"Meier; Partner\";K\xF6ln\r\n\"Meier; Partner\";Bonn\r\n", semicolon,
         "\"Meier; Partner\";K\xF6ln\r\n", 1, 1},
        {"the quotes are part of the key", "\"Meier\";a\r\nMeier;b\r\n\"Meier\";c\r\n", semicolon,
         "\"Meier\";a\r\nMeier;b\r\n", 2, 1},
        {"a doubled quote is a quote", "\"a\"\";b\";x\r\n\"a\"\";b\";y\r\n\"a\"\";c\";z\r\n",
         semicolon, "\"a\"\";b\";x\r\n\"a\"\";c\";z\r\n", 2, 1},
        {"bytes after the closing quote belong to the key",
         "\"a;b\"c;x\r\n\"a;b\"c;y\r\n\"a;b\";z\r\n", semicolon, "\"a;b\"c;x\r\n\"a;b\";z\r\n", 2,
         1},
        {"a quote that never closes is a byte", "\"a;b\r\n\"a;c\r\n", semicolon, "\"a;b\r\n", 1, 1},
        {"a quote further on is a byte", "a\"b;c\";x\r\na\"b;d\";y\r\n", semicolon,
         "a\"b;c\";x\r\n", 1, 1},
        {"case ignored", "\"MEIER; X\";1\r\n\"meier; x\";2\r\n", Opts(false, true, ';'),
         "\"MEIER; X\";1\r\n", 1, 1},
        {"LF inside quotes in a CR LF list", "\"a\nb;c\";1\r\n\"a\nb;d\";2\r\n\"a\nb;c\";3\r\n",
         semicolon, "\"a\nb;c\";1\r\n\"a\nb;d\";2\r\n", 2, 1},
        {"a cut shorter than a stored quoted key", "\"a;b\";x\r\n\"a;zzz\r\n\"a;yyy\r\n", semicolon,
         "\"a;b\";x\r\n\"a;zzz\r\n", 2, 1},
        {"empty quoted key", "\"\";x\r\n\"\";y\r\n;z\r\n", semicolon, "\"\";x\r\n;z\r\n", 2, 1},
    };
    for (const Case& c : cases) {
        ExpectEveryWalkGives(c);
    }
    // No separator after the closing quote: the line has no first column.
    for (const WalkSettings* settings : kAllWalks) {
        const Outcome o = Filter("a;1\r\n\"b;c\"\r\nd;2\r\n", semicolon, *settings);
        EXPECT_EQ(o.result, WalkResult::SeparatorMissing);
        EXPECT_EQ(o.stoppedAt, 1u);
    }
}

TEST(FilterLines, IgnoringCaseComposedAndDecomposedSpellingsAreOneKey)
{
    const FilterOptions ignore = Opts(false);
    const Case cases[] = {
        {"u and a combining diaeresis, then ü", "Mu\xCC\x88ller\r\nM\xC3\xBCller\r\n", ignore,
         "Mu\xCC\x88ller\r\n", 1, 1},
        {"ü, then u and a combining diaeresis", "M\xC3\xBCller\r\nMU\xCC\x88LLER\r\n", ignore,
         "M\xC3\xBCller\r\n", 1, 1},
        {"case kept: byte for byte", "Mu\xCC\x88ller\r\nM\xC3\xBCller\r\n", Opts(true),
         "Mu\xCC\x88ller\r\nM\xC3\xBCller\r\n", 2, 0},
        {"marks in either order", "a\xCC\x81\xCC\xA3\r\nA\xCC\xA3\xCC\x81\r\n", ignore,
         "a\xCC\x81\xCC\xA3\r\n", 1, 1},
        {"Hangul jamo and syllable", "\xE1\x84\x80\xE1\x85\xA1\r\n\xEA\xB0\x80\r\n", ignore,
         "\xE1\x84\x80\xE1\x85\xA1\r\n", 1, 1},
        {"no full case folding",
         "Ma\xC3\x9F"
         "e\r\nMASSE\r\nmasse\r\n",
         ignore,
         "Ma\xC3\x9F"
         "e\r\nMASSE\r\n",
         2, 1},
        {"dotted capital I", "\xC4\xB0stanbul\r\nistanbul\r\nI\xCC\x87stanbul\r\n", ignore,
         "\xC4\xB0stanbul\r\n", 1, 2},
        {"a mark alone stays", "\xCC\x88\r\n\xCC\x88\r\nx\r\n", ignore, "\xCC\x88\r\nx\r\n", 2, 1},
        {"first column", "u\xCC\x88;1\r\n\xC3\x9C;2\r\n", Opts(false, true, ';'), "u\xCC\x88;1\r\n",
         1, 1},
        {"a UTF-8 line beside a stray byte", "\xFF\r\nu\xCC\x88\r\n\xC3\xBC\r\n", ignore,
         "\xFF\r\nu\xCC\x88\r\n", 2, 1},
        {"Windows-1252 lines are not normalised", "\xFF\r\nu\xCC\x88\xFF\r\n\xC3\xBC\xFF\r\n",
         ignore, "\xFF\r\nu\xCC\x88\xFF\r\n\xC3\xBC\xFF\r\n", 3, 0},
    };
    for (const Case& c : cases) {
        ExpectEveryWalkGives(c);
    }
}

TEST(FilterLines, ComparesKeysThatGrowWhenFoldedAtTheEndOfTheList)
{
    // "Ⱥ" (2 bytes) folds to "ⱥ" (3 bytes): the last line's lower-case key is
    // longer than the stretch from the key stored before it to the end of the
    // list. Every key colliding, that stored key is compared with it.
    const WalkSettings sameHash{0, 0, [](std::string_view) { return uint64_t{0}; }};
    for (const std::string lineEnd : {"\r\n", "\n"}) {
        for (const std::string stored : {"a", "A", "ab", "\xC3\x84"}) {
            for (int letters = 4; letters <= 12; ++letters) {
                std::string last;
                for (int i = 0; i < letters; ++i) {
                    last += "Ⱥ";
                }
                const std::string content = "z" + lineEnd + stored + lineEnd + last;
                const auto expected = test::ReferenceFilter(content, Opts(false));
                const Outcome o = Filter(content, Opts(false), sameHash);
                EXPECT_EQ(o.result, WalkResult::Completed) << content;
                EXPECT_EQ(o.output, expected.output) << content;
                EXPECT_EQ(o.duplicates, 0) << content;
            }
        }
    }
}

TEST(FilterLines, LongKeysInPiecesMeetTheirShortSpellings)
{
    // Pieces of one to eight bytes cut keys inside and beside letters whose
    // marks join them, letters whose lower case is longer or shorter, and
    // Windows-1252 lines; a long key meets the same key short, stored before
    // or after it, and a hash over all of them finds each other.
    const std::string longer = "\xC8\xBA\xC8\xBA\xC8\xBA"; // ȺȺȺ: 6 bytes, lower case 9
    const std::string kelvin = "\xE2\x84\xAA";             // the Kelvin sign, lower case "k"
    const struct
    {
        const char* name;
        std::string input;
        FilterOptions options;
    } cases[] = {
        {"ASCII", "Alpha Beta Gamma\r\nALPHA BETA GAMMA\r\nalpha beta gammA\r\nx\r\n", Opts(false)},
        {"Windows-1252",
         "\xC4pfel \xDC"
         "BER \x8A\r\n\xE4PFEL \xFC"
         "ber \x9A\r\nApfel\r\n",
         Opts(false)},
        {"marks across pieces",
         "Mu\xCC\x88LLER-Mu\xCC\x88ller\r\nm\xC3\xBCller-M\xC3\x9CLLER\r\n"
         "A\xCC\xA3\xCC\x81\xCC\x88"
         "b\r\na\xCC\x81\xCC\xA3\xCC\x88"
         "B\r\n",
         Opts(false)},
        {"lengths change",
         longer + kelvin + "ELVIN\r\n\xE2\xB1\xA5\xE2\xB1\xA5\xE2\xB1\xA5kelvin\r\n" + longer +
             "KELVIN\r\n",
         Opts(false)},
        {"first column", "Mu\xCC\x88ller" + kelvin + ";1\r\nM\xC3\x9CLLERk;2\r\nx;3\r\n",
         Opts(false, true, ';')},
        {"a stray byte: each line by its own bytes",
         "\xFF\r\nMu\xCC\x88ller\r\nM\xC3\xBCLLER\r\n\xC4PFEL\xFF\r\n\xE4pfel\xFF\r\n",
         Opts(false)},
    };
    for (const auto& c : cases) {
        const auto expected = test::ReferenceFilter(c.input, c.options);
        for (size_t from = 1; from <= 8; ++from) {
            for (const auto hash : {static_cast<uint64_t (*)(std::string_view)>(nullptr),
                                    static_cast<uint64_t (*)(std::string_view)>(CollidingHash)}) {
                const WalkSettings settings{0, 0, hash, 0, 2, nullptr, from};
                const Outcome o = Filter(c.input, c.options, settings);
                EXPECT_EQ(o.output, expected.output) << c.name << " in pieces of " << from;
                EXPECT_EQ(o.entries, expected.entries) << c.name << " in pieces of " << from;
                EXPECT_EQ(o.duplicates, expected.duplicates) << c.name << " in pieces of " << from;
            }
        }
    }
}

TEST(FilterLines, ALetterAsSeparatorEndsTheKeyOnlyWhereItStands)
{
    // With 'a' as the separator, the key of "xAAAa" is "xAAA", whose lower
    // case "xaaa" stands at the start of "xaaaa", whose key is "x".
    const std::string utf8 = "xaaaa\r\nxAAAa\r\nxAAAa\r\n";
    const std::string windows1252 = std::string("\xFF") + "a\r\n" + utf8;
    for (const std::string& content : {utf8, windows1252}) {
        ExpectAgreesWithReference(content, Opts(false, true, 'a'), 0);
        const Outcome o = Filter(content, Opts(false, true, 'a'), kCollidingHash);
        EXPECT_EQ(o.duplicates, 1) << content;
    }
}

TEST(FilterLines, AgreesWithTheReferenceModelOnLongLines)
{
    // Long keys take the word-at-a-time paths of lower-casing and comparing;
    // umlauts and 8-bit letters at every position send them to the slow ones.
    // Lines with a Windows-1252 letter make a list that is folded line by
    // line, where UTF-8 letters, a combining mark, a sign (°) and a letter
    // whose lower case is ASCII (the Kelvin sign) meet Windows-1252 bytes
    // that look like UTF-8's ("\xE3\xBC").
    const std::vector<std::string> words = {"Mueller",
                                            "MUELLER",
                                            "Müller",
                                            "MÜLLER",
                                            "strasse",
                                            "STRASSE",
                                            "Straße",
                                            "\xDC",
                                            "\xFC",
                                            "@",
                                            "\t",
                                            " ",
                                            "0123456789abcdef",
                                            "0123456789ABCDEF",
                                            "İ",
                                            "i",
                                            "Þ×ÿ",
                                            "þ×Ÿ",
                                            "ÞØ÷",
                                            "þø÷",
                                            "°µ",
                                            "\u212A",
                                            "k",
                                            "e\xCC\x81",
                                            "é",
                                            "\xE3\xBC"};
    std::mt19937 rng(4711);
    for (int round = 0; round < 400; ++round) {
        std::vector<std::string> lines;
        for (int l = 0; l < 6; ++l) {
            std::string line;
            const int n = static_cast<int>(rng() % 12);
            for (int w = 0; w < n; ++w) {
                line += words[rng() % words.size()];
            }
            lines.push_back(line);
        }
        std::string content;
        for (int l = 0; l < 30; ++l) {
            content += lines[rng() % lines.size()] + "\r\n";
        }
        const FilterOptions options = Opts(rng() % 3 == 0, rng() % 3 == 0, '@');
        ExpectAgreesWithReference(content, options, round);
    }
}

} // namespace
} // namespace lk
