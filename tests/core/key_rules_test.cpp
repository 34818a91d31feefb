// What makes two lines the same entry beyond their bytes: key columns, a
// header, blanks and spellings. Named cases for each rule, then the walk in
// memory and the run in parts against the reference model on random lists.
#include "filter/run.hpp"
#include "filter/walk/engine.hpp"
#include "filter/walk/scan_layout.hpp"
#include "parts_run.hpp"
#include "support/guarded_copy.hpp"
#include "support/reference_filter.hpp"
#include "support/sixteen_steps.hpp"
#include "support/string_sink.hpp"
#include "support/temp_dir.hpp"
#include "support/walk_variants.hpp"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

namespace lk {
namespace {

using test::CollidingHash;
using test::kWalks;
using test::QuietObserver;
using test::RunOn;
using test::RunResult;
using test::TempDir;

// Walks one list in memory the way the walk tests need it: the bytes are copied into a
// test::GuardedCopy, the layout is scanned from that same view, and FilterLines writes the kept
// lines to a string sink with a quiet observer. The kept bytes come back through output, and the
// report is returned whatever its result, so callers check the result themselves.
WalkReport Walk(const std::string& content, const FilterOptions& options, std::string& output,
                const WalkSettings& settings = {})
{
    const test::GuardedCopy list(content);
    // The layout must come from the very view that is filtered, so the line starts it records
    // match the bytes FilterLines reads.
    const FileLayout layout = ScanLayout(list.view());
    QuietObserver observer;
    test::StringSink sink;
    const WalkReport report = FilterLines(list.view(), layout, options, observer, sink, settings);
    // The sink is copied out only after FilterLines has returned, so output holds everything the
    // walk wrote, even when it stopped early.
    output = sink.bytes;
    return report;
}

// Options that key on columns instead of the whole line. Entries may be header names or numbers
// from 1, and an empty list takes the first column as it stands, quotes included. The separator
// defaults to ';' to match the named cases and the random rows.
FilterOptions Columns(std::vector<std::string> columns, char separator = ';')
{
    FilterOptions o;
    o.multiColumn = true;
    o.separatorCode = separator;
    o.keyColumns = std::move(columns);
    return o;
}

// One named case: the options and input go to the reference model and to every walk, and all of
// them must keep exactly output.
struct Case
{
    const char* name;
    FilterOptions options;
    std::string input;
    std::string output; // the kept lines
};

// Takes the options by value and applies one setter, so nested calls stack rules without touching
// the caller's options; With(With(Columns({"Name"}), kHeader), kBlanks) adds both rules to a fresh
// copy.
FilterOptions With(FilterOptions o, void (*set)(FilterOptions&))
{
    set(o);
    return o;
}

// The setters capture nothing, so each lambda converts to the plain function pointer that With
// takes.
const auto kBlanks = [](FilterOptions& o) { o.ignoreBlanks = true; };
const auto kHeader = [](FilterOptions& o) { o.header = true; };
const auto kUmlauts = [](FilterOptions& o) { o.foldUmlauts = true; };
const auto kAccents = [](FilterOptions& o) { o.ignoreAccents = true; };
const auto kPunctuation = [](FilterOptions& o) { o.ignorePunctuation = true; };
const auto kCase = [](FilterOptions& o) { o.caseSensitive = true; };
const auto kKeepLast = [](FilterOptions& o) { o.keep = KeepRule::Last; };
const auto kUniqueOnly = [](FilterOptions& o) { o.keep = KeepRule::UniqueOnly; };

TEST(KeyRules, NamedCases)
{
    // Worked case for two key columns: with columns 3 and 1, the lines key as (1,a), (1,a), (1,b)
    // and (2,a), so only the second line goes.
    const std::vector<Case> cases = {
        // Key columns.
        {"two columns, either order", Columns({"3", "1"}), "a;x;1\na;y;1\nb;x;1\na;z;2\n",
         "a;x;1\nb;x;1\na;z;2\n"},
        {"values do not run into each other", Columns({"1", "2"}), "ab;c\na;bc\n", "ab;c\na;bc\n"},
        {"a quoted value equals the bare one", Columns({"2"}),
         "1;\"M\xC3\xBCller\"\n2;M\xC3\xBCller\n", "1;\"M\xC3\xBCller\"\n"},
        {"separator and doubled quote inside quotes", Columns({"1", "2"}),
         "\"a;b\";\"say \"\"hi\"\"\"\na;b;say \"hi\"\n\"a;b\";say \"hi\"\n",
         "\"a;b\";\"say \"\"hi\"\"\"\na;b;say \"hi\"\n"},
        {"text after the closing quote belongs to the value", Columns({"1"}), "\"a\"b;1\nab;2\n",
         "\"a\"b;1\n"},
        {"an unclosed quote takes the rest of the line", Columns({"1"}), "\"a;b\n\"a;c\n\"a;b\n",
         "\"a;b\n\"a;c\n"},
        {"a line without the separator is one field", Columns({"1"}), "abc\nabc;1\nABC\n", "abc\n"},
        {"tab separated, quotes in the middle are plain", Columns({"2"}, '\t'),
         "1\ta\"b\n2\ta\"b\n", "1\ta\"b\n"},
        // Header.
        {"header kept, never compared", With(Columns({"Name"}), kHeader),
         "Name;Ort\nName;Bonn\nx;Ort\n", "Name;Ort\nName;Bonn\nx;Ort\n"},
        {"header names ignore case and blanks", With(Columns({" e-mail ", "2"}), kHeader),
         "Kunde;Tel;E-Mail\na;1;x@y\nb;1;x@y\nc;2;x@y\n", "Kunde;Tel;E-Mail\na;1;x@y\nc;2;x@y\n"},
        {"a name that reads as a number is a column's name first", With(Columns({"2023"}), kHeader),
         "Kunde;2023;2024\na;1;x\nb;1;y\nc;2;x\n", "Kunde;2023;2024\na;1;x\nc;2;x\n"},
        {"a number no column is named counts columns", With(Columns({"3", "1"}), kHeader),
         "Kunde;2023;2024\na;1;x\na;2;x\nb;1;x\n", "Kunde;2023;2024\na;1;x\nb;1;x\n"},
        {"an empty header line stays", With(FilterOptions{}, kHeader), "\nb\nb\n", "\nb\n"},
        {"a header alone without line end", With(FilterOptions{}, kHeader), "h", "h\r\n"},
        {"an empty list stays empty", With(Columns({"Name"}), kHeader), "", ""},
        // Blanks.
        {"blanks at the ends and runs inside", With(FilterOptions{}, kBlanks),
         "Anna  Meier\n Anna Meier\t\nAnna\xC2\xA0Meier\nAnna\xE2\x80\x83Meier \n",
         "Anna  Meier\n"},
        {"blanks inside quotes of a column", With(Columns({"1"}), kBlanks),
         "\"Meier \";1\nMeier;2\n", "\"Meier \";1\n"},
        {"blank lines are empty lines", With(FilterOptions{}, kBlanks), "a\n  \n\t\na\n", "a\n"},
        {"tab as separator: a line of tabs holds empty fields, so no entry: it stays",
         With(Columns({"1"}, '\t'), kBlanks), "\t\t\n\t\n", "\t\t\n\t\n"},
        {"first column keeps its quotes", With(Columns({}), kBlanks),
         "\"a \";1\n\"a\";2\na ;3\na;4\n", "\"a \";1\n\"a\";2\na ;3\n"},
        {"a Windows-1252 no-break space is a blank", With(FilterOptions{}, kBlanks),
         "a\xA0"
         "b\na b\n",
         "a\xA0"
         "b\n"},
        // Spellings.
        {"umlauts composed and with combining marks", With(FilterOptions{}, kUmlauts),
         "M\xC3\xBCller\nMueller\nMu\xCC\x88ller\nStra\xC3\x9F"
         "e\nStrasse\n",
         "M\xC3\xBCller\nStra\xC3\x9F"
         "e\n"},
        {"capital umlauts when case counts", With(With(FilterOptions{}, kUmlauts), kCase),
         "\xC3\x84rger\nAerger\nAERGER\n\xE1\xBA\x9E\nSS\n",
         "\xC3\x84rger\nAERGER\n\xE1\xBA\x9E\n"},
        {"accents go, letters of their own stay", With(FilterOptions{}, kAccents),
         "Caf\xC3\xA9\nCafe\ncafe\xCC\x81\n\xC3\xB8\no\n\xC3\xA5\na\n",
         "Caf\xC3\xA9\n\xC3\xB8\no\n\xC3\xA5\n"},
        {"umlauts fold before accents", With(With(FilterOptions{}, kUmlauts), kAccents),
         "M\xC3\xBCller\nMuller\nMueller\n", "M\xC3\xBCller\nMuller\n"},
        {"punctuation left out", With(FilterOptions{}, kPunctuation),
         "M\xC3\xBCller-L\xC3\xBC"
         "denscheidt\nM\xC3\xBCllerL\xC3\xBC"
         "denscheidt\nDr. Meier\n"
         "Dr Meier\n\xC2\xBBQuote\xC2\xAB\nQuote\n...\n!\n",
         "M\xC3\xBCller-L\xC3\xBC"
         "denscheidt\nDr. Meier\n\xC2\xBBQuote\xC2\xAB\n...\n"},
        {"punctuation, then blanks", With(With(FilterOptions{}, kPunctuation), kBlanks),
         "a - b\na b\n", "a - b\n"},
        {"a Windows-1252 line and a UTF-8 line that read alike", With(FilterOptions{}, kBlanks),
         "M\xFCller\nM\xC3\xBCller\n", "M\xFCller\n"},
        {"the last line stays; the header is no entry",
         With(With(With(Columns({"Name"}), kHeader), kBlanks), kKeepLast),
         "Name;Ort\na ;1\n  \nb;2\na;3\n", "Name;Ort\nb;2\na;3\n"},
        {"only unique entries; lines of blanks are empty lines",
         With(With(With(FilterOptions{}, kHeader), kBlanks), kUniqueOnly), "h\na\n \nb\n a\n",
         "h\nb\n"},
        {"without the new rules, keys stay bytes", FilterOptions{}, "M\xFCller\nM\xC3\xBCller\n",
         "M\xFCller\nM\xC3\xBCller\n"},
    };
    // The model runs first for every case, so a hand-written output that the model disagrees with
    // fails as "the model" before any walk is blamed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto expected = test::ReferenceFilter(c.input, c.options);
        EXPECT_EQ(expected.output, c.output) << "the model";
        // Each walk setting in kWalks must give the same kept bytes and the same entry and
        // duplicate counts as the model.
        for (const WalkSettings& settings : kWalks) {
            std::string output;
            const WalkReport report = Walk(c.input, c.options, output, settings);
            // No named case lacks a column or a header name, so every walk must run to the end.
            EXPECT_EQ(report.result, WalkResult::Completed);
            EXPECT_EQ(output, c.output);
            EXPECT_EQ(report.entryCount, expected.entries);
            EXPECT_EQ(report.duplicateCount, expected.duplicates);
        }
    }
}

// Each line here makes the run stop before anything is written. The run in memory and the run in
// parts must agree, leave the list as it was, and name the same place.
TEST(KeyRules, LinesThatStopTheRunBeforeAnythingIsWritten)
{
    // line and column describe a missing field or separator; header and unknown are checked only
    // for ColumnUnknown, so the other cases leave them at their defaults.
    struct Stop
    {
        const char* name;
        FilterOptions options;
        std::string input;
        RunOutcome outcome;
        uint64_t line;                                     // from 1
        uint32_t column;                                   // the missing key column
        std::vector<std::string> header = {"Name", "Ort"}; // ColumnUnknown: the header's names
        std::string unknown = "Mail";                      // and the name not found there
    };
    const std::vector<Stop> stops = {
        {"a line with too few fields", Columns({"1", "3"}), "a;b;c\na;b\n",
         RunOutcome::ColumnMissing, 2, 3},
        {"the first missing column is named", Columns({"4", "2"}), "a\n", RunOutcome::ColumnMissing,
         1, 2},
        {"a quoted separator is no separator", Columns({"2"}), "a;b\n\"a;b\"\n",
         RunOutcome::ColumnMissing, 2, 2},
        {"first column with blanks: separator still needed", With(Columns({}), kBlanks), "a;1\nb\n",
         RunOutcome::SeparatorMissing, 2, 0},
        {"unknown header name", With(Columns({"Ort", "Mail"}), kHeader), "Name;Ort\na;b\n",
         RunOutcome::ColumnUnknown, 0, 0},
        // Which of two columns of one name is meant cannot be told.
        {"a name two header columns share",
         With(Columns({"Ort", "Mail"}), kHeader),
         "Mail;Ort; mail\na;b;c\n",
         RunOutcome::ColumnUnknown,
         0,
         0,
         {"Mail", "Ort", " mail"}},
        {"a number two header columns are named",
         With(Columns({"2023"}), kHeader),
         "2023;Ort;2023\na;b;c\n",
         RunOutcome::ColumnUnknown,
         0,
         0,
         {"2023", "Ort", "2023"},
         "2023"},
        // Counted up to there as every walk counts before it decides.
        {"too few fields where the last line stays", With(Columns({"1", "3"}), kKeepLast),
         "a;b;c\na;x;c\nd;e;f\na;b\n", RunOutcome::ColumnMissing, 4, 3},
        {"no separator where only unique lines stay", With(Columns({}), kUniqueOnly),
         "a;1\na;2\nb;3\nb\n", RunOutcome::SeparatorMissing, 4, 0},
    };
    for (const Stop& s : stops) {
        SCOPED_TRACE(s.name);
        TempDir dir;
        // A limit of 0 runs the list in memory and a limit of 1 runs it in parts; each run gets
        // its own file in the one directory.
        const RunResult memory = RunOn(dir, "a.csv", s.input, s.options, 0);
        const RunResult parts = RunOn(dir, "b.csv", s.input, s.options, 1);
        test::ExpectSameRun(parts, memory);
        EXPECT_EQ(memory.report.outcome, s.outcome);
        // A stopped run leaves the list byte for byte as it was.
        EXPECT_EQ(memory.result, s.input);
        // Only a.csv and b.csv may remain, so neither run leaves a temporary or output file
        // behind.
        EXPECT_EQ(dir.entryCount(), 2u) << "nothing written beside the lists";
        // An unknown column has no line or column to report. The header's names as read, blanks
        // and all, and the name not found are checked instead, and the model only flags it.
        if (s.outcome == RunOutcome::ColumnUnknown) {
            EXPECT_EQ(memory.report.unknownColumn, s.unknown);
            EXPECT_EQ(memory.report.headerNames, s.header);
            EXPECT_EQ(parts.report.headerNames, memory.report.headerNames);
            EXPECT_TRUE(test::ReferenceFilter(s.input, s.options).columnUnknown);
            continue;
        }
        EXPECT_EQ(memory.report.linesDone + 1, s.line);
        EXPECT_EQ(memory.report.missingColumn, s.column);
        EXPECT_EQ(parts.report.missingColumn, s.column);
        const auto model = test::ReferenceFilter(s.input, s.options);
        // The model flags both kinds of stop with separatorMissing; a missingColumn of 0 means the
        // separator itself was missing.
        EXPECT_TRUE(model.separatorMissing);
        EXPECT_EQ(model.missingColumn, s.column);
        EXPECT_EQ(model.stoppedAtLine, s.line);
    }
}

TEST(KeyRules, RemovedLinesNameTheLineThatStayed)
{
    // The header is line 1; blank lines are removed as empty ones.
    FilterOptions options = With(With(Columns({"Mail"}), kHeader), kBlanks);
    const std::string list = "Name;Mail\na; x@y \n \nb;x@y\nc;z\n";
    TempDir dir;
    // Both in memory and in parts, the record of removed lines must be the same.
    for (const uint64_t limit : {uint64_t{0}, uint64_t{1}}) {
        const RunResult run =
            RunOn(dir, "l" + std::to_string(limit) + ".csv", list, options, limit);
        ASSERT_EQ(run.report.outcome, RunOutcome::Written);
        EXPECT_EQ(run.result, "Name;Mail\na; x@y \nc;z\n");
        EXPECT_EQ(run.report.entries, 2);
        EXPECT_EQ(run.report.duplicates, 1);
        EXPECT_EQ(run.report.emptyLines, 1u);
        const std::vector<std::pair<uint64_t, uint64_t>> removed = test::RemovedOf(run.report);
        ASSERT_EQ(removed.size(), 2u);
        // Each removed line is recorded as its line number from 1 and a second value; an empty
        // line carries kEmpty there instead of a place.
        EXPECT_EQ(removed[0], (std::pair<uint64_t, uint64_t>{3, RemovedLines::kEmpty}));
        EXPECT_EQ(removed[1].first, 4u);
        EXPECT_EQ(removed[1].second, list.find("a;")) << "where the kept line starts";
    }
}

// Lists of CSV rows whose fields are chosen to be alike under one rule or
// another: quoted or not, with the separator inside quotes, blanks of every
// kind, umlauts composed and decomposed, accents, punctuation; now and then
// a Windows-1252 line or a blank one.
std::string RandomRows(std::mt19937& random, bool bytesOnly)
{
    // Groups of fields that differ in bytes but match under one rule: composed and decomposed
    // umlauts, accents, blanks of several kinds, punctuation and quoting. Quoted separators and
    // the unclosed "\"open" change how many fields a row has, so key columns 3 and 4 are sometimes
    // missing.
    static const std::vector<std::string> fields = {
        "M\xC3\xBCller",
        "Mueller",
        "Mu\xCC\x88ller",
        "M\xC3\x9CLLER",
        "Stra\xC3\x9F"
        "e",
        "Strasse",
        "Caf\xC3\xA9",
        "Cafe\xCC\x81",
        "cafe",
        "Dr. Meier",
        "Dr Meier",
        " Meier",
        "Meier\xC2\xA0",
        "Anna  Lena",
        "Anna\tLena",
        "Anna\xE2\x80\x83Lena",
        "\"a;b\"",
        "a;b",
        "\"x \"\"y\"\"\"",
        "x \"y\"",
        "\"Meier \"",
        "",
        "\xC3\xB8",
        "o",
        "\"open",
        "\xE1\xBA\x9E",
        "SS",
        "L\xC3\xBC-denscheidt",
        // Sixteen bytes at a time: a Latin-1 letter across their edge, a
        // blank right after them, a letter at a value's end.
        "Abcdefghijklmno\xC3\x9C",
        "abcdefghijklmno\xC3\xBC",
        "Abcdefghijklmnop Q\xC3\x89",
        "abcdefghijklmnop  q\xC3\xA9",
        // Punctuation at a sixteen's edges, a value's ends and between
        // blanks, a letter beyond ASCII right after it.
        "Abcdefghijklmno.Pq",
        "abcdefghijklmnop-q",
        ".abcdefghijklmnopq.",
        "a . b",
        "a  -  b",
        "...",
        "x@y.de",
        "abcdefghijklmn-\xC3\xA4",
    };
    // Single-byte Windows-1252 fields. They are left out when bytesOnly is set, which the UTF-16
    // rounds ask for.
    static const std::vector<std::string> cp1252 = {"M\xFCller",
                                                    "Stra\xDF"
                                                    "e",
                                                    "Caf\xE9", "Meier\xA0", "\x84quote\x93"};
    // A line of blanks, or of fields that are empty or blank: no key.
    static const std::vector<std::string> blanks = {" ", "\t ", "\xC2\xA0", ";", ";;;", " ;\t;"};
    // LF, CR LF, or CR alone as lists saved for a Macintosh have them.
    const char* const lineEnd = std::array{"\n", "\r\n", "\r"}[random() % 3];
    std::string list;
    // From 0 to 39 lines, so a list can be empty.
    for (int n = static_cast<int>(random() % 40); n > 0; --n) {
        // About one line in twelve is blank, or made only of separators and blanks, which gives
        // lines without a key.
        if (random() % 12 == 0) {
            list += blanks[random() % blanks.size()];
        } else {
            // Other lines get 1 to 4 fields joined by ';', the separator RandomOptions always
            // sets.
            const int count = 1 + static_cast<int>(random() % 4);
            for (int k = 0; k < count; ++k) {
                if (k > 0) {
                    list += ';';
                }
                // About one field in ten comes from the Windows-1252 set, unless bytesOnly is set.
                list += !bytesOnly && random() % 10 == 0 ? cp1252[random() % cp1252.size()]
                                                         : fields[random() % fields.size()];
            }
        }
        // All lines of one list share the one line end chosen above.
        list += lineEnd;
    }
    // Half the time the last line loses its end. pop_back drops one byte, so a CR LF list keeps a
    // lone CR at its end.
    if (random() % 2 == 0 && !list.empty()) {
        list.pop_back();
    }
    return list;
}

// Case rules are on in a third of rounds, column keys in three quarters, a header in a quarter,
// blanks, umlauts and accents in half, and punctuation in a third. Key columns are chosen in two
// thirds of the column rounds and otherwise left as they come.
FilterOptions RandomOptions(std::mt19937& random)
{
    FilterOptions o;
    o.caseSensitive = random() % 3 == 0;
    o.multiColumn = random() % 4 != 0;
    o.separatorCode = ';';
    o.header = random() % 4 == 0;
    o.ignoreBlanks = random() % 2 == 0;
    o.foldUmlauts = random() % 2 == 0;
    o.ignoreAccents = random() % 2 == 0;
    o.ignorePunctuation = random() % 3 == 0;
    if (o.multiColumn && random() % 3 != 0) {
        const std::vector<std::vector<std::string>> choices = {
            {"1"}, {"2"}, {"2", "1"}, {"1", "3"}, {"4"}};
        o.keyColumns = choices[random() % choices.size()];
    }
    return o;
}

// The fixed seed makes every round repeatable, so a failing round can be found again by the number
// in its trace.
TEST(KeyRules, WalksAgreeWithTheReferenceModelOnRandomLists)
{
    std::mt19937 random(2424);
    int noKeyRounds = 0; // rounds with lines whose key fields are all empty
    for (int round = 0; round < 160; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Every other four rounds the sixteens go SSE2's way alone.
        const test::SixteenSteps steps(round % 8 < 4);
        const int kind = round % 4; // as it is, behind a UTF-8 mark, UTF-16 LE, UTF-16 BE
        const std::string text = RandomRows(random, kind >= 2);
        // Kind 0 is the text as it is, kind 1 puts a UTF-8 byte-order mark in front, and kinds 2
        // and 3 are the text in UTF-16 little- and big-endian.
        const std::string bytes = kind == 0   ? text
                                  : kind == 1 ? "\xEF\xBB\xBF" + text
                                              : test::AsUtf16(text, kind == 2);
        const FilterOptions options = RandomOptions(random);
        // The model reads the file's bytes, encoding included; every generated list must count as
        // text.
        const test::ReferenceFileResult expected = test::ReferenceFilterFile(bytes, options);
        ASSERT_FALSE(expected.notText);
        noKeyRounds += expected.result.noKeyLines > 0 ? 1 : 0;

        // Only the plain lists are walked directly; marked and UTF-16 lists go through full runs
        // alone.
        if (kind == 0) {
            for (const WalkSettings& settings : kWalks) {
                std::string output;
                const WalkReport walk = Walk(text, options, output, settings);
                // When the model stops, the walk's result is not compared here; the stop is
                // checked later on the run in memory.
                if (!expected.result.separatorMissing && !expected.result.columnUnknown) {
                    ASSERT_EQ(walk.result, WalkResult::Completed);
                    EXPECT_EQ(output, expected.result.output);
                    EXPECT_EQ(walk.entryCount, expected.result.entries);
                    EXPECT_EQ(walk.noKeyCount, expected.result.noKeyLines);
                }
            }
        }
        TempDir dir;
        // The run in memory is the yardstick for the runs in parts. std::max keeps the limit at 1
        // or more: for an empty list, a size of 0 would ask for a run in memory again.
        const RunResult memory = RunOn(dir, "a.csv", bytes, options, 0);
        // A limit of one byte makes the most parts; the list's size a few.
        for (const uint64_t limit : {uint64_t{1}, std::max<uint64_t>(1, bytes.size())}) {
            const RunResult parts = RunOn(dir, "b.csv", bytes, options, limit);
            test::ExpectSameRun(parts, memory);
            EXPECT_EQ(parts.report.missingColumn, memory.report.missingColumn);
        }
        // The last line or only unique lines, with counts, in parts as in memory.
        FilterOptions keeping = options;
        // Even rounds keep the last line and odd ones keep only unique lines. With kind = round %
        // 4, KeepRule::Last meets kinds 0 and 2, and UniqueOnly meets kinds 1 and 3.
        keeping.keep = round % 2 == 0 ? KeepRule::Last : KeepRule::UniqueOnly;
        const RunResult memoryKeeping = RunOn(dir, "c.csv", bytes, keeping, 0, false, true);
        for (const uint64_t limit : {uint64_t{1}, std::max<uint64_t>(1, bytes.size())}) {
            test::ExpectSameRun(RunOn(dir, "d.csv", bytes, keeping, limit, false, true),
                                memoryKeeping);
        }
        // Without a record or counts first lines are marked, not sorted:
        // behind a byte-order mark and in UTF-16 too.
        const RunResult unrecorded = RunOn(dir, "e.csv", bytes, keeping, 0, false, false, false);
        // The run without a record or counts must keep the same lines and report the same counts
        // as the run with them.
        EXPECT_EQ(unrecorded.result, memoryKeeping.result);
        EXPECT_EQ(unrecorded.report.entries, memoryKeeping.report.entries);
        EXPECT_EQ(unrecorded.report.duplicates, memoryKeeping.report.duplicates);
        EXPECT_EQ(unrecorded.report.noKeyLines, memoryKeeping.report.noKeyLines);
        // Only a run that does not stop has a kept output for the model to give.
        if (!expected.result.columnUnknown && !expected.result.separatorMissing) {
            const test::ReferenceFileResult model = test::ReferenceFilterFile(bytes, keeping);
            EXPECT_EQ(memoryKeeping.result, model.FileAfter(bytes));
            EXPECT_EQ(memoryKeeping.report.entries, model.result.entries);
            EXPECT_EQ(memoryKeeping.report.noKeyLines, model.result.noKeyLines);
            // Without a record or counts the walk marks first lines instead.
            for (const WalkSettings& settings : kWalks) {
                // Only kind 0 is walked, so this loop does its work only in rounds where kind is
                // 0, and there the rule is always KeepRule::Last.
                if (kind != 0) {
                    break;
                }
                std::string output;
                const WalkReport walk = Walk(text, keeping, output, settings);
                ASSERT_EQ(walk.result, WalkResult::Completed);
                EXPECT_EQ(output, model.result.output);
                EXPECT_EQ(walk.entryCount, memoryKeeping.report.entries);
                EXPECT_EQ(walk.duplicateCount, memoryKeeping.report.duplicates);
                EXPECT_EQ(walk.noKeyCount, memoryKeeping.report.noKeyLines);
            }
        }
        // These checks apply to the first run in memory, made with the round's own options.
        if (expected.result.columnUnknown) {
            EXPECT_EQ(memory.report.outcome, RunOutcome::ColumnUnknown);
            EXPECT_EQ(memory.result, bytes);
        } else if (expected.result.separatorMissing) {
            // A missingColumn of 0 means no separator at all; any other value names the missing
            // column.
            EXPECT_EQ(memory.report.outcome, expected.result.missingColumn != 0
                                                 ? RunOutcome::ColumnMissing
                                                 : RunOutcome::SeparatorMissing);
            EXPECT_EQ(memory.report.missingColumn, expected.result.missingColumn);
            EXPECT_EQ(memory.report.linesDone + 1, expected.result.stoppedAtLine);
            EXPECT_EQ(memory.result, bytes);
        } else {
            ASSERT_EQ(memory.report.outcome, expected.Outcome());
            EXPECT_EQ(memory.result, expected.FileAfter(bytes));
            EXPECT_EQ(memory.report.entries, expected.result.entries);
            EXPECT_EQ(memory.report.duplicates, expected.result.duplicates);
            EXPECT_EQ(memory.report.noKeyLines, expected.result.noKeyLines);
            // Only the number of removed lines is compared. The model's removed entries with a
            // second value of 0 must add up to the run's count of empty lines.
            EXPECT_EQ(test::RemovedOf(memory.report).size(), expected.result.removed.size());
            EXPECT_EQ(memory.report.emptyLines,
                      static_cast<uint64_t>(std::count_if(
                          expected.result.removed.begin(), expected.result.removed.end(),
                          [](const auto& removed) { return removed.second == 0; })));
        }
    }
    // At least 7 of the 160 rounds must contain lines without a key, so the random lists do reach
    // the no-key paths.
    EXPECT_GT(noKeyRounds, 6);
}

} // namespace
} // namespace lk
