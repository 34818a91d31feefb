// What a run removed: recorded during the walk, checked against the reference
// model; a dry run; the removed lines saved in both forms.
#include "filter/removed/line_index.hpp"
#include "filter/removed/record.hpp"
#include "filter/removed/saved_list.hpp"
#include "filter/run.hpp"
#include "filter/walk/scan_layout.hpp"
#include "support/recording_observer.hpp"
#include "support/reference_filter.hpp"
#include "support/temp_dir.hpp"
#include "support/walk_variants.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <random>
#include <sys/stat.h>

namespace lk {
namespace {

using Pairs = std::vector<std::pair<uint64_t, uint64_t>>;
using test::CollidingHash;

// Ignores each line notice and answers every checkpoint with true, because Recorded needs only the
// removed record and not the walk's progress.
class NullObserver final : public WalkObserver
{
public:
    void OnLine(uint64_t) override {}
    bool OnCheckpoint(uint64_t, int32_t, int32_t) override { return true; }
};

// Drops every line the walk hands on, so only the record in RemovedLines is compared.
class NullSink final : public LineSink
{
public:
    void Append(const char*, size_t) override {}
};

// The recorded lines with their kept lines' numbers, in the content walked.
Pairs AsPairs(const RemovedLines& removed, std::string_view content)
{
    Pairs pairs;
    // Numbered resolves each record against the walked content into line numbers, and the pairs
    // keep the record's order.
    for (const RemovedLine& r : removed.Numbered(content)) {
        pairs.emplace_back(r.line, r.keptLine);
    }
    // The same numbers, one at a time, through a line index.
    const LineIndex index(content, removed.lineEnd());
    // Each entry is checked a second time by resolving keptAt through a LineIndex. kEmpty stands
    // for no kept line and must match 0, as {3, 0} does for the empty third line of kList.
    for (size_t i = 0; i < removed.size(); ++i) {
        const uint64_t kept =
            removed[i].keptAt == RemovedLines::kEmpty ? 0 : index.NumberAt(removed[i].keptAt);
        EXPECT_EQ(kept, pairs[i].second) << "line " << pairs[i].first;
    }
    return pairs;
}

// The walk's record, resolved as a run resolves it; nullopt when the walk did
// not complete.
std::optional<Pairs> Recorded(const std::string& content, const FilterOptions& options,
                              WalkSettings settings)
{
    // Alone in memory of its own size, so the sanitizers see a read past it.
    const std::unique_ptr<char[]> list(new char[content.size()]);
    std::memcpy(list.get(), content.data(), content.size());
    const std::string_view view(list.get(), content.size());
    // The layout gives the line count and line end that size the record before the walk writes
    // into it.
    const FileLayout layout = ScanLayout(view);
    RemovedLines removed;
    EXPECT_TRUE(removed.Reserve(layout.lineCount, layout.lineEnd));
    // settings is taken by value, so each walk variant points its own copy at this record and
    // kWalks stays unchanged.
    settings.removed = &removed;
    NullObserver observer;
    NullSink sink;
    // Only a completed walk is resolved. Any other result gives nullopt, which ExpectAgrees
    // matches against the reference's separatorMissing.
    if (FilterLines(view, layout, options, observer, sink, settings).result !=
        WalkResult::Completed) {
        return std::nullopt;
    }
    return AsPairs(removed, view);
}

// The one-thread walk, the two-thread walk in blocks of a few lines, and a
// hash under which every lookup goes the slow way.
const WalkSettings kWalks[] = {
    {}, {0, 0, nullptr, 3}, {0, 0, nullptr, 3, 1}, {0, 0, CollidingHash, 2}};

// Runs all four walks in kWalks against the reference model. Where the model finds a line without
// a separator, every walk must fail to complete; otherwise each must record the same pairs.
void ExpectAgrees(const std::string& content, const FilterOptions& options, int round)
{
    const auto expected = test::ReferenceFilter(content, options);
    for (const WalkSettings& settings : kWalks) {
        const std::optional<Pairs> got = Recorded(content, options, settings);
        if (expected.separatorMissing) {
            EXPECT_FALSE(got) << round;
            continue;
        }
        ASSERT_TRUE(got) << round;
        EXPECT_EQ(*got, expected.removed) << "round " << round;
    }
}

TEST(RemovedLines, AgreeWithTheReferenceModelOnRandomLists)
{
    // Short lists of few pieces: stray CRs and LFs, mixed line ends, case
    // pairs and separators at every place.
    const std::vector<std::string> pieces = {"a", "A", "b", "\r",   "\n",   "\r\n", ";",
                                             " ", "ä", "Ä", "\xC4", "\xE4", ""};
    // A fixed seed makes a failing round repeat, and the round number in each message names it.
    std::mt19937 rng(15);
    for (int round = 0; round < 2000; ++round) {
        std::string content;
        // From 0 to 39 pieces, some of them empty, so the content may be empty or consist of line
        // ends alone.
        const int n = static_cast<int>(rng() % 40);
        for (int i = 0; i < n; ++i) {
            content += pieces[rng() % pieces.size()];
        }
        // The first two option flags are chosen at random, and the separator is ';' or a space,
        // either of which the pieces also contain.
        const FilterOptions options{rng() % 2 == 0, rng() % 2 == 0, rng() % 2 == 0 ? ';' : ' '};
        ExpectAgrees(content, options, round);
    }
}

TEST(RemovedLines, NameTheLineThatStayedUnderEveryKeepRule)
{
    struct Row
    {
        const char* name;
        std::string input;
        KeepRule keep;
        Pairs removed;
    };
    const Row rows[] = {
        {"last: earlier lines name the last",
         "a\nb\na\n\na\n",
         KeepRule::Last,
         {{1, 5}, {3, 5}, {4, 0}}},
        {"unique: the first names the second, the others the first",
         "a\nb\na\na\n",
         KeepRule::UniqueOnly,
         {{1, 3}, {3, 1}, {4, 1}}},
        {"CR list", "x\ry\rx\r", KeepRule::Last, {{1, 3}}},
    };
    for (const Row& row : rows) {
        for (const WalkSettings& settings : kWalks) {
            FilterOptions options;
            options.caseSensitive = true;
            options.keep = row.keep;
            EXPECT_EQ(Recorded(row.input, options, settings), row.removed) << row.name;
        }
    }
}

TEST(RemovedLines, AgreeWithTheReferenceModelUnderEveryKeepRuleWithCounts)
{
    const std::vector<std::string> pieces = {"a", "A", "b", "\r", "\n", "\r\n", ";", "ä", ""};
    std::mt19937 rng(24);
    for (int round = 0; round < 1500; ++round) {
        std::string content;
        const int n = static_cast<int>(rng() % 40);
        for (int i = 0; i < n; ++i) {
            content += pieces[rng() % pieces.size()];
        }
        // Every fourth round turns each LF into a CR, so "\r\n" becomes "\r\r" and the list has CR
        // line ends only.
        if (round % 4 == 0) {
            std::replace(content.begin(), content.end(), '\n', '\r');
        }
        FilterOptions options{rng() % 2 == 0, rng() % 2 == 0, ';'};
        // round % 3 steps through the first three KeepRule values in turn.
        options.keep = static_cast<KeepRule>(round % 3);
        const auto expected = test::ReferenceFilter(content, options);
        // Taken by copy, so the counts pointer is set on this walk's settings only.
        for (WalkSettings settings : kWalks) {
            std::vector<KeyCount> counts;
            settings.counts = &counts;
            const std::optional<Pairs> got = Recorded(content, options, settings);
            if (expected.separatorMissing) {
                EXPECT_FALSE(got) << round;
                continue;
            }
            ASSERT_TRUE(got) << round;
            EXPECT_EQ(*got, expected.removed) << "round " << round;
            // The counts must match the model's in number and in order, key by key, both the count
            // and the line.
            ASSERT_EQ(counts.size(), expected.counts.size()) << round;
            for (size_t k = 0; k < counts.size(); ++k) {
                EXPECT_EQ(counts[k].count, expected.counts[k].count) << round;
                EXPECT_EQ(counts[k].line, expected.counts[k].line) << round;
            }
        }
    }
}

TEST(RemovedLines, AgreeWithTheReferenceModelOnLongerListsOfBothLineEnds)
{
    // Thousands of lines over many blocks, so kept lines lie far before their
    // duplicates; the last line with and without its line end.
    std::mt19937 rng(1513);
    for (int round = 0; round < 24; ++round) {
        const bool crlf = round % 2 == 0;
        const std::string end = crlf ? "\r\n" : "\n";
        std::string content;
        // Between 500 and 3499 lines.
        const int lines = 500 + static_cast<int>(rng() % 3000);
        for (int i = 0; i < lines; ++i) {
            if (rng() % 17 == 0) {
                content += end; // an empty line
                continue;
            }
            const auto key = static_cast<unsigned>(rng() % 400);
            // The keys run from 0 to 399 and are spelled with either case. The last line lacks its
            // line end only when round % 4 is 2 or 3.
            content += (rng() % 3 == 0 ? "Name" : "name") + std::to_string(key) + ";" +
                       std::to_string(rng() % 5) + (i + 1 < lines || round % 4 < 2 ? end : "");
        }
        // The second flag is on in exactly the rounds whose last line has no line end.
        const FilterOptions options{round % 3 == 0, round % 4 >= 2, ';'};
        ExpectAgrees(content, options, round);
    }
}

TEST(RemovedLines, CountLineEndsAsTheLayoutCuts)
{
    // A lone LF inside a CR LF list and a lone CR inside an LF list are
    // inside a line.
    EXPECT_EQ(CountLineEnds("a\r\nb\nc\r\nd", 0, 9, LineEnd::CrLf), 2u);
    // Starting at 3 skips the CR LF at 1, which leaves the one at 6. In the Cr case below, the
    // range from 2 to 5 holds only the CR at 3.
    EXPECT_EQ(CountLineEnds("a\r\nb\nc\r\nd", 3, 9, LineEnd::CrLf), 1u);
    EXPECT_EQ(CountLineEnds("a\rb\nc\n", 0, 7, LineEnd::Lf), 2u);
    EXPECT_EQ(CountLineEnds("abc", 0, 3, LineEnd::None), 0u);
    EXPECT_EQ(CountLineEnds("a\rb\rc", 2, 5, LineEnd::Cr), 1u);
}

// The lines as the layout cuts them, one after the other.
std::vector<std::string> CutLines(const std::string& content, LineEnd lineEnd)
{
    std::vector<std::string> lines;
    // Empty content has no lines, so the index and the layout must count zero.
    if (content.empty()) {
        return lines;
    }
    const std::string end(LineEndBytes(lineEnd));
    size_t start = 0;
    // With LineEnd::None nothing is cut, and the whole content is one line.
    for (size_t at;
         lineEnd != LineEnd::None && (at = content.find(end, start)) != std::string::npos;
         start = at + end.size()) {
        lines.push_back(content.substr(start, at - start));
    }
    // The rest is always pushed, even when empty, so "a\n" cuts into "a" and an empty last line.
    // kList's six line ends likewise make seven lines done.
    lines.push_back(content.substr(start));
    return lines;
}

TEST(LineIndex, FindsEveryLineByItsNumber)
{
    // Short lines of stray CRs and LFs, thousands of them, so that the kept
    // starts fall at every place of the sixteen-byte steps.
    const std::vector<std::string> pieces = {"a", "\r", "\n", "\r\n", "bc", "\n\n"};
    std::mt19937 rng(1024);
    for (int round = 0; round < 50; ++round) {
        std::string content;
        // The first ten rounds are short, and the rest have 3000 to 6999 pieces.
        const int n =
            round < 10 ? static_cast<int>(rng() % 30) : 3000 + static_cast<int>(rng() % 4000);
        for (int i = 0; i < n; ++i) {
            content += pieces[rng() % pieces.size()];
        }
        if (round >= 40) {
            // A list of CRs alone.
            std::replace(content.begin(), content.end(), '\n', '\r');
        }
        const FileLayout layout = ScanLayout(content);
        const LineIndex index(content, layout.lineEnd);
        const std::vector<std::string> lines = CutLines(content, layout.lineEnd);
        ASSERT_EQ(index.lineCount(), lines.size()) << round;
        ASSERT_EQ(index.lineCount(), layout.lineCount) << round;
        for (size_t k = 0; k < lines.size(); ++k) {
            // Lines are numbered from 1.
            ASSERT_EQ(index.Line(k + 1), lines[k]) << round << " line " << k + 1;
        }
        // Number 0 and any number past the last line give an empty line.
        EXPECT_EQ(index.Line(0), "");
        EXPECT_EQ(index.Line(lines.size() + 1), "");
    }
}

// --- The run: recording and the dry run ---

RunReport RunWith(const std::string& path, RunSettings settings, FilterOptions options = {})
{
    test::RecordingObserver observer;
    return RunFilter(path, options, observer, settings);
}

// Seven lines, the last one empty after the final CR LF.
const std::string kList = "Apfel\r\nBirne\r\n\r\nAPFEL\r\nbirne\r\nKiwi\r\n";
const Pairs kListRemoved = {{3, 0}, {4, 1}, {5, 2}};

TEST(RunFilter, RecordsTheRemovedLinesOnlyWhenAsked)
{
    test::TempDir dir;
    const std::string path = dir.write("kunden.txt", kList);
    EXPECT_EQ(RunWith(path, {}).removed, nullptr);
    // The first run has already filtered the list, so it is written again before the second.
    dir.write("kunden.txt", kList);
    // {true, false} sets recordRemoved without dryRun, in the order the designated initializers in
    // removed_file_test use.
    const RunReport report = RunWith(path, {true, false});
    ASSERT_EQ(report.outcome, RunOutcome::Written);
    ASSERT_NE(report.removed, nullptr);
    EXPECT_EQ(AsPairs(*report.removed, kList), kListRemoved);
    EXPECT_EQ(report.removed->lineEnd(), LineEnd::CrLf);
    EXPECT_TRUE(report.listAfter.present);
    EXPECT_TRUE(report.backupAfter.present);
    // The backup holds the whole original list.
    EXPECT_EQ(report.backupAfter.size, kList.size());
}

TEST(RunFilter, ADryRunCountsAndRecordsButWritesNothing)
{
    for (const bool record : {false, true}) {
        test::TempDir dir;
        const std::string path = dir.write("kunden.txt", kList);
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        const RunReport report = RunWith(path, {record, true});
        EXPECT_EQ(report.outcome, RunOutcome::Previewed);
        // Three entries are kept (Apfel, Birne, Kiwi) and two are duplicates (APFEL, birne). The
        // removed empty line counts as neither, while all seven lines are walked.
        EXPECT_EQ(report.entries, 3);
        EXPECT_EQ(report.duplicates, 2);
        EXPECT_EQ(report.linesDone, 7u);
        EXPECT_EQ(report.removed != nullptr, record);
        if (record) {
            EXPECT_EQ(AsPairs(*report.removed, kList), kListRemoved);
        }
        EXPECT_EQ(test::TempDir::read(path), kList);
        EXPECT_EQ(dir.entryCount(), 1u) << "no backup, no new list, no temporary file";
        EXPECT_FALSE(report.listAfter.present);
    }
}

TEST(RunFilter, ADryRunStillReportsAMissingSeparator)
{
    test::TempDir dir;
    const std::string path = dir.write("l.csv", "a;1\r\nb\r\n");
    const RunReport report = RunWith(path, {true, true}, {false, true, ';'});
    EXPECT_EQ(report.outcome, RunOutcome::SeparatorMissing);
    EXPECT_EQ(report.removed, nullptr);
}

// --- Saving ---

// ASCII text in UTF-16 LE behind its mark.
std::string Utf16Le(const std::string& ascii)
{
    // Holds for ASCII only: each byte is followed by a zero byte after the FF FE mark.
    std::string bytes = "\xFF\xFE";
    for (const char c : ascii) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

struct SaveCase
{
    const char* label;
    std::string list;
    // The Lines form is the removed lines alone, each ended with the list's line end.
    std::string lines;    // the Lines form
    // The Numbered form is a header, then line;kept line;content. The kept column is empty where a
    // line names none, as in "3;;".
    std::string numbered; // the Numbered form
};

TEST(SaveRemovedLines, WritesBothFormsWithTheListsLineEnds)
{
    const SaveCase cases[] = {
        {"CR LF list", kList, "\r\nAPFEL\r\nbirne\r\n",
         "Zeile;Doublette von Zeile;Inhalt\r\n3;;\r\n4;1;APFEL\r\n5;2;birne\r\n"},
        {"LF list with a lone CR inside a line, a last line without its line end",
         "a\rb\nc\n\nA\rB\nC", "\nA\rB\nC\n",
         "Zeile;Doublette von Zeile;Inhalt\n3;;\n4;1;A\rB\n5;2;C\n"},
        {"CR LF list with a lone LF inside a line", "a\nb\r\nA\nB\r\nc", "A\nB\r\n",
         "Zeile;Doublette von Zeile;Inhalt\r\n2;1;A\nB\r\n"},
        {"nothing removed", "a\r\nb", "", "Zeile;Doublette von Zeile;Inhalt\r\n"},
        {"UTF-8 behind its mark",
         "\xEF\xBB\xBF"
         "Apfel\r\nAPFEL\r\n",
         "\xEF\xBB\xBF"
         "APFEL\r\n",
         "\xEF\xBB\xBF"
         "Zeile;Doublette von Zeile;Inhalt\r\n2;1;APFEL\r\n"},
        {"UTF-16", Utf16Le("a\r\nb\r\nA\r\n\r\nB"), Utf16Le("A\r\n\r\nB\r\n"),
         Utf16Le("Zeile;Doublette von Zeile;Inhalt\r\n3;1;A\r\n4;;\r\n5;2;B\r\n")},
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.label);
        test::TempDir dir;
        const std::string path = dir.write("liste.txt", c.list);
        // The saved file must take this mode from the file it reads, as checked below.
        ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
        const RunReport report = RunWith(path, {true, false});
        const std::string backup = path + ".BAK";
        if (c.lines.empty()) {
            // Nothing removed leaves the list as it is, without a backup:
            // the record is read from a copy.
            ASSERT_EQ(report.outcome, RunOutcome::Unchanged);
            dir.write("liste.txt.BAK", c.list);
            ASSERT_EQ(::chmod(backup.c_str(), 0640), 0);
        } else {
            ASSERT_EQ(report.outcome, RunOutcome::Written);
        }
        const std::string lines = dir.file("weg.txt");
        const std::string numbered = dir.file("weg.csv");
        // Read once from the backup and shared by both saves.
        const std::optional<RemovedListAccess> access = RemovedListAccessOf(backup);
        EXPECT_FALSE(
            SaveRemovedLines(backup, *report.removed, lines, RemovedListForm::Lines, access));
        EXPECT_FALSE(
            SaveRemovedLines(backup, *report.removed, numbered, RemovedListForm::Numbered, access));
        EXPECT_EQ(test::TempDir::read(lines), c.lines);
        EXPECT_EQ(test::TempDir::read(numbered), c.numbered);
        struct stat st = {};
        ASSERT_EQ(::stat(lines.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        // The list, its backup and the two saved files.
        EXPECT_EQ(dir.entryCount(), 4u) << "no temporary file left behind";
    }
}

TEST(SaveRemovedLines, AfterADryRunReadsTheListItself)
{
    test::TempDir dir;
    const std::string path = dir.write("liste.txt", kList);
    const RunReport report = RunWith(path, {true, true});
    const std::string target = dir.file("weg.txt");
    // A dry run makes no backup, so the record is resolved against the unchanged list.
    EXPECT_FALSE(SaveRemovedLines(path, *report.removed, target, RemovedListForm::Lines));
    EXPECT_EQ(test::TempDir::read(target), "\r\nAPFEL\r\nbirne\r\n");
    EXPECT_EQ(test::TempDir::read(path), kList);
}

TEST(SaveRemovedLines, RefusesToOverwriteItsSourceAndASourceThatShrank)
{
    test::TempDir dir;
    const std::string path = dir.write("liste.txt", kList);
    const RunReport report = RunWith(path, {true, false});
    const std::string backup = path + ".BAK";
    // A target that is the source itself is refused with EINVAL, and the backup keeps its content.
    EXPECT_EQ(SaveRemovedLines(backup, *report.removed, backup, RemovedListForm::Lines).code,
              EINVAL);
    EXPECT_EQ(test::TempDir::read(backup), kList);

    // The filtered list has fewer lines than the removed lines name.
    const std::string target = dir.file("weg.txt");
    // Read against the filtered list, the record names lines it no longer has. The save is refused
    // with ESTALE and creates no target file.
    EXPECT_EQ(SaveRemovedLines(path, *report.removed, target, RemovedListForm::Lines).code, ESTALE);
    EXPECT_FALSE(test::TempDir::exists(target));
    EXPECT_EQ(dir.entryCount(), 2u);
}

} // namespace
} // namespace lk
