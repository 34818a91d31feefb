// A run in parts (forced by a small memory limit) against the reference
// model and against the in-memory run of the same list: the same bytes and
// the same report.
#include "filter/keys/casefold.hpp"
#include "filter/lines/line_ends.hpp"
#include "filter/parts/list_stream.hpp"
#include "filter/parts/partition_run.hpp"
#include "filter/parts/stream_examine.hpp"
#include "filter/removed/record.hpp"
#include "filter/run.hpp"
#include "filter/walk/list_text.hpp"
#include "filter/walk/scan_layout.hpp"
#include "kobaltsammlung/temp_folder.hpp"
#include "parts_run.hpp"
#include "support/recording_observer.hpp"
#include "support/reference_filter.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <optional>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lk {
namespace {

using test::AsUtf16;
using test::ExpectSameRun;
using test::RecordingObserver;
using test::RunOn;
using test::RunResult;
using test::TempDir;

std::string RandomList(std::mt19937& random, bool bytesOnly)
{
    // Keys that differ by case, by composition (é as one code point and as
    // e + combining accent), quoted columns that hold the separator, a
    // character outside the BMP (a surrogate pair in UTF-16), Windows-1252
    // bytes, lone LFs, empty lines.
    static const std::vector<std::string> utf8 = {
        "Apfel",
        "apfel",
        "ÄPFEL",
        "äpfel",
        "\xC3\xA9t\xC3\xA9",
        "e\xCC\x81t\xC3\xA9",
        "😀",
        "\"a;b\";1",
        "\"a;b\";2",
        "a;b",
        ";",
        "x;y",
        "",
    };
    static const std::vector<std::string> latin1 = {"\xC4pfel", "\xE4pfel", "\xC9T\xC9"};
    const bool crlf = random() % 3 != 0;
    std::string list;
    for (int n = static_cast<int>(random() % 60); n > 0; --n) {
        if (!bytesOnly && random() % 8 == 0) {
            list += latin1[random() % latin1.size()];
        } else {
            list += utf8[random() % utf8.size()];
        }
        const auto end = random() % 10;
        list += end == 0 ? "\n" : crlf ? "\r\n" : "\n";
    }
    if (random() % 2 == 0 && !list.empty()) {
        list.pop_back(); // the last line without its line end, or a lone CR at the end
    }
    return list;
}

TEST(RunInParts, AgreesWithTheReferenceModelAndTheInMemoryRun)
{
    std::mt19937 random(1713);
    for (int round = 0; round < 240; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int kind = round % 4; // as it is, behind a UTF-8 mark, UTF-16 LE, UTF-16 BE
        const std::string text = RandomList(random, kind >= 2);
        const std::string bytes = kind == 0   ? text
                                  : kind == 1 ? "\xEF\xBB\xBF" + text
                                              : AsUtf16(text, kind == 2);
        FilterOptions options;
        options.caseSensitive = random() % 2 == 0;
        options.multiColumn = random() % 3 == 0;
        options.separatorCode = ';';
        const test::ReferenceFileResult expected = test::ReferenceFilterFile(bytes, options);

        TempDir dir;
        const RunResult memory = RunOn(dir, "a.txt", bytes, options, 0);
        // A limit of one byte makes the most parts; the list's size a few.
        for (const uint64_t limit : {uint64_t{1}, uint64_t{bytes.size()}}) {
            const RunResult parts = RunOn(dir, "b.txt", bytes, options, limit);
            ExpectSameRun(parts, memory);
            if (expected.result.separatorMissing) {
                EXPECT_EQ(parts.report.outcome, RunOutcome::SeparatorMissing);
                EXPECT_EQ(parts.result, bytes);
            } else {
                ASSERT_EQ(parts.report.outcome, expected.Outcome());
                EXPECT_EQ(parts.result, expected.FileAfter(bytes));
                EXPECT_EQ(parts.report.entries, expected.result.entries);
                EXPECT_EQ(parts.report.duplicates, expected.result.duplicates);
                EXPECT_EQ(parts.report.loneLfs, expected.result.loneLfs);
                EXPECT_EQ(parts.report.firstLoneLfLine, expected.result.firstLoneLfLine);
                EXPECT_EQ(parts.report.removed->size(), expected.result.removed.size());
                // The empty lines dropped are those the model removes as empty.
                EXPECT_EQ(parts.report.emptyLines,
                          static_cast<uint64_t>(std::count_if(
                              expected.result.removed.begin(), expected.result.removed.end(),
                              [](const auto& removed) { return removed.second == 0; })));
            }
            // Nothing is left beside the lists but their backups.
            EXPECT_LE(dir.entryCount(), 4u);
        }
    }
}

TEST(RunInParts, KeepsTheLastOrOnlyTheUniqueLinesOfAListTooLargeForMemory)
{
    // 700 keys over 4000 lines, each of them four times or more; every 500th
    // line is one of its own.
    std::string list;
    std::string last;    // the last line of each key, in file order
    std::string singles; // the lines of their own
    for (int i = 0; i < 4000; ++i) {
        const std::string line =
            (i % 500 == 0 ? "Einzeln " + std::to_string(i) : "Zeile " + std::to_string(i % 700)) +
            "\r\n";
        list += line;
        singles += i % 500 == 0 ? line : "";
        const bool lastOfKey = i + 700 >= 4000 || ((i + 700) % 500 == 0 && i + 1400 >= 4000);
        last += i % 500 == 0 || lastOfKey ? line : "";
    }
    for (const KeepRule keep : {KeepRule::Last, KeepRule::UniqueOnly}) {
        SCOPED_TRACE(keep == KeepRule::Last ? "last" : "unique only");
        TempDir dir;
        FilterOptions options;
        options.keep = keep;
        const RunResult memory = RunOn(dir, "a.txt", list, options, 0, false, true);
        const RunResult parts = RunOn(dir, "liste.txt", list, options, 64 << 10, false, true);
        ASSERT_EQ(parts.report.outcome, RunOutcome::Written);
        ExpectSameRun(parts, memory);
        EXPECT_EQ(parts.result, keep == KeepRule::Last ? last : singles);
        EXPECT_EQ(parts.report.entries, keep == KeepRule::Last ? 708 : 8);
        ASSERT_TRUE(parts.report.counts);
        ASSERT_EQ(parts.report.counts->size(), 700u);
        // The most frequent first, then by line: six lines for key 1 (from
        // line 2); four for keys 600, 0 and, last, 500 (from line 1201, its
        // line 501 being a line of its own).
        EXPECT_EQ(parts.report.counts->front().count, 6u);
        EXPECT_EQ(parts.report.counts->front().line, 2u);
        EXPECT_EQ(parts.report.counts->back().count, 4u);
        EXPECT_EQ(parts.report.counts->back().line, 1201u);
        EXPECT_EQ(dir.entryCount(), 4u) << "the lists and their backups";
    }
}

// Rows for the keep rules and counts: few values, so that keys repeat, in
// one to three columns; a field now and then longer than a piece of reading
// at the smallest limit, so that its key is formed from the line read
// again; empty lines and lines of blanks.
std::string RandomRows(std::mt19937& random, bool bytesOnly)
{
    static const std::vector<std::string> fields = {
        "Apfel",
        "apfel",
        "\xC3\x84PFEL",
        "\xC3\xA4pfel",
        "e\xCC\x81t\xC3\xA9",
        "\xC3\xA9t\xC3\xA9",
        "\"a;b\"",
        "a",
        " a ",
        "a\xC2\xA0",
        "",
        "\xF0\x9F\x98\x80",
    };
    static const std::vector<std::string> lonely = {"", "  ", "\t", "\xC2\xA0"};
    const std::string longX(20000, 'x');
    const bool crlf = random() % 3 != 0;
    std::string list;
    for (int n = static_cast<int>(random() % 50); n > 0; --n) {
        if (random() % 10 == 0) {
            list += lonely[random() % lonely.size()];
        } else {
            const int count = random() % 20 == 0 ? 1 : 2 + static_cast<int>(random() % 2);
            for (int k = 0; k < count; ++k) {
                list += k > 0 ? ";" : "";
                const auto pick = random() % 40;
                list += pick == 0                 ? longX
                        : pick == 1               ? (random() % 2 ? "X" : "x") + longX
                        : pick == 2 && !bytesOnly ? std::string("\xC4pfel")
                                                  : fields[random() % fields.size()];
            }
        }
        list += crlf ? "\r\n" : "\n";
    }
    if (random() % 2 == 0 && !list.empty()) {
        list.pop_back();
    }
    return list;
}

TEST(RunInParts, KeepRulesAndCountsAgreeWithTheModelAndTheInMemoryRun)
{
    std::mt19937 random(2426);
    const std::vector<std::vector<std::string>> columns = {{}, {"1"}, {"2"}, {"2", "1"}};
    for (int round = 0; round < 180; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int kind = round % 4; // as it is, behind a UTF-8 mark, UTF-16 LE, UTF-16 BE
        const std::string text = RandomRows(random, kind >= 2);
        const std::string bytes = kind == 0   ? text
                                  : kind == 1 ? "\xEF\xBB\xBF" + text
                                              : AsUtf16(text, kind == 2);
        FilterOptions options;
        options.keep = static_cast<KeepRule>(round % 3);
        options.caseSensitive = random() % 3 == 0;
        options.multiColumn = random() % 3 != 0;
        options.separatorCode = ';';
        options.header = random() % 3 == 0;
        options.ignoreBlanks = random() % 2 == 0;
        if (options.multiColumn) {
            options.keyColumns = columns[random() % columns.size()];
        }
        const test::ReferenceFileResult expected = test::ReferenceFilterFile(bytes, options);

        TempDir dir;
        const RunResult memory = RunOn(dir, "a.txt", bytes, options, 0, false, true);
        for (const uint64_t limit : {uint64_t{1}, std::max<uint64_t>(1, bytes.size())}) {
            const RunResult parts = RunOn(dir, "b.txt", bytes, options, limit, false, true);
            ExpectSameRun(parts, memory);
            if (expected.result.separatorMissing) {
                EXPECT_NE(parts.report.outcome, RunOutcome::Written);
                EXPECT_EQ(parts.result, bytes);
                EXPECT_FALSE(parts.report.counts);
                continue;
            }
            ASSERT_EQ(parts.report.outcome, expected.Outcome());
            EXPECT_EQ(parts.result, expected.FileAfter(bytes));
            EXPECT_EQ(parts.report.entries, expected.result.entries);
            EXPECT_EQ(parts.report.duplicates, expected.result.duplicates);
            EXPECT_EQ(parts.report.removed->size(), expected.result.removed.size());
            ASSERT_TRUE(parts.report.counts);
            ASSERT_EQ(parts.report.counts->size(), expected.result.counts.size());
            for (size_t k = 0; k < expected.result.counts.size(); ++k) {
                EXPECT_EQ((*parts.report.counts)[k].count, expected.result.counts[k].count);
                EXPECT_EQ((*parts.report.counts)[k].line, expected.result.counts[k].line);
            }
        }
    }
}

TEST(RunInParts, ListsLargerThanOnePieceOfReadingGiveTheSameBytes)
{
    // About 20 MB: the passes read it in several pieces, and the kept lines
    // are written out between them.
    std::mt19937 random(7);
    std::string text;
    while (text.size() < (size_t{20} << 20)) {
        text += "Kunde " + std::to_string(random() % 400000) + (random() % 2 ? ";Köln" : ";KÖLN");
        text += random() % 50 == 0 ? "\n" : "\r\n";
    }
    for (const bool caseSensitive : {true, false}) {
        SCOPED_TRACE(caseSensitive ? "case sensitive" : "case ignored");
        TempDir dir;
        FilterOptions options;
        options.caseSensitive = caseSensitive;
        options.multiColumn = true;
        options.separatorCode = ';';
        const RunResult memory = RunOn(dir, "a.txt", text, options, 0);
        const RunResult parts = RunOn(dir, "b.txt", text, options, size_t{4} << 20);
        ASSERT_EQ(memory.report.outcome, RunOutcome::Written);
        ExpectSameRun(parts, memory);
    }
}

TEST(RunInParts, LinesLongerThanAPieceOfReadingOrAKeyBlock)
{
    // 17 MB: longer than a piece of reading (8 MB) and a block of a part's
    // keys (16 MB); short keys come after it into the same part.
    const std::string longLine(size_t{17} << 20, 'x');
    std::string text = longLine + "\r\n";
    for (int i = 0; i < 3000; ++i) {
        text += "k" + std::to_string(i % 2000) + "\r\n";
    }
    text += longLine + "\r\n" + longLine + "y";
    TempDir dir;
    const RunResult memory = RunOn(dir, "a.txt", text, {}, 0);
    ASSERT_EQ(memory.report.outcome, RunOutcome::Written);
    ASSERT_EQ(memory.report.duplicates, 1001);
    // The most parts, and a few.
    for (const uint64_t limit : {uint64_t{1}, uint64_t{text.size() + 1}}) {
        ExpectSameRun(RunOn(dir, "b.txt", text, {}, limit), memory);
    }
}

TEST(RunInParts, TellsItsPassesAndStopsInEachOfThem)
{
    TempDir dir;
    std::string text;
    for (int i = 0; i < 200000; ++i) {
        text += "Zeile " + std::to_string(i % 150000) + "\n";
    }
    const std::string path = dir.write("liste.txt", text);
    RecordingObserver observer;
    const RunReport done = RunFilter(path, {}, observer, {.memoryLimit = 1});
    ASSERT_EQ(done.outcome, RunOutcome::Written);
    ASSERT_EQ(observer.passes.size(), 4u);
    const uint64_t sizes[] = {text.size(), 200001, 128, 200001};
    for (int pass = 0; pass < 4; ++pass) {
        EXPECT_EQ(observer.passes[pass].pass, pass + 1);
        EXPECT_EQ(observer.passes[pass].passCount, 4);
        EXPECT_EQ(observer.passes[pass].total, sizes[pass]);
    }
    EXPECT_EQ(observer.passes[2].progressCalls, 128); // one after each part
    EXPECT_EQ(observer.walkStarts, std::vector<uint64_t>{200001});
    EXPECT_EQ(observer.progress.size(), (200001 + 31) / 32);

    // Stopped at the first question of each pass: nothing changes, nothing
    // is left.
    for (int pass = 1; pass <= 4; ++pass) {
        SCOPED_TRACE("pass " + std::to_string(pass));
        TempDir stopDir;
        const std::string list = stopDir.write("liste.txt", text);
        RecordingObserver stopping;
        stopping.answer = [&stopping, pass](int) {
            return static_cast<int>(stopping.passes.size()) < pass;
        };
        const RunReport stopped = RunFilter(list, {}, stopping, {.memoryLimit = 1});
        EXPECT_EQ(stopped.outcome, RunOutcome::Stopped);
        EXPECT_EQ(static_cast<int>(stopping.passes.size()), pass);
        EXPECT_EQ(TempDir::read(list), text);
        EXPECT_EQ(stopDir.entryCount(), 1u);
    }
}

TEST(RunInParts, ADryRunCountsAndLeavesOnlyTheList)
{
    TempDir dir;
    const std::string text = "b\r\na\r\nB\r\n\r\nc";
    const RunResult parts = RunOn(dir, "liste.txt", text, {}, 1, true);
    EXPECT_EQ(parts.report.folder, TempRoot()); // where its parts went
    EXPECT_EQ(parts.report.outcome, RunOutcome::Previewed);
    EXPECT_EQ(parts.report.entries, 3);
    EXPECT_EQ(parts.report.duplicates, 1);
    EXPECT_EQ(parts.result, text);
    EXPECT_EQ(dir.entryCount(), 1u);
}

TEST(RunInParts, RefusesWhatIsNoTextAsTheInMemoryRunDoes)
{
    TempDir dir;
    for (const std::string& bytes : {std::string("a\r\nb\0c\r\n", 8), std::string("\xFF\xFE"
                                                                                  "a\0\0\0",
                                                                                  6)}) {
        const RunResult memory = RunOn(dir, "a.txt", bytes, {}, 0);
        const RunResult parts = RunOn(dir, "b.txt", bytes, {}, 1);
        EXPECT_EQ(memory.report.outcome, RunOutcome::NotText);
        ExpectSameRun(parts, memory);
    }
    EXPECT_EQ(dir.entryCount(), 2u);
}

TEST(WorkInParts, ComparesWhatHoldingTheListTakesWithTheLimit)
{
    TempDir dir;
    std::string text;
    for (int i = 0; i < 1000; ++i) {
        text += "1234567\n"; // 8 bytes a line: 24 with the key tables
    }
    const int fd = ::open(dir.write("liste.txt", text).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(WorkInParts(fd, 1));
    EXPECT_TRUE(WorkInParts(fd, 20000));
    EXPECT_FALSE(WorkInParts(fd, 40000));
    ::close(fd);
}

// What a run in memory holds per line depends on what it keeps track of,
// and the other lists stand in its key table too: a list just below the
// limit for one mode goes in parts in a mode that needs more, never in
// memory above the limit.
TEST(WorkInParts, CountsWhatTheModeAndTheOtherListsTake)
{
    TempDir dir;
    std::string text;
    for (int i = 0; i < 1000; ++i) {
        text += "1234567\n"; // 8000 bytes, 1000 lines
    }
    const std::string path = dir.write("liste.txt", text);
    const std::string other = dir.write("sperre.txt", text);
    struct Case
    {
        const char* name;
        KeepRule keep;
        bool countKeys;
        bool recordRemoved;
        bool withOther;
        uint64_t needs; // what holding it takes, as measured for the mode
    };
    const Case cases[] = {
        {"keeping the first", KeepRule::First, false, false, false, 8000 + 16 * 1000},
        {"keeping the last", KeepRule::Last, false, false, false, 8000 + 32 * 1000},
        {"only unique lines", KeepRule::UniqueOnly, false, false, false, 8000 + 32 * 1000},
        {"counting", KeepRule::First, true, false, false, 8000 + 32 * 1000},
        {"recording the removed", KeepRule::First, false, true, false, 8000 + 32 * 1000},
        {"the last, recorded", KeepRule::Last, true, true, false, 8000 + 40 * 1000},
        {"against an other list", KeepRule::First, false, false, true,
         8000 + 16 * 1000 + 8000 + 12 * 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("liste.txt", text);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const int otherFd = ::open(other.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_GE(otherFd, 0);
        const uint64_t perLine = MemoryPerLine(c.keep, c.countKeys, c.recordRemoved);
        const std::vector<int> others =
            c.withOther ? std::vector<int>{otherFd} : std::vector<int>{};
        // The lines are estimated from the first megabyte: a little more.
        EXPECT_TRUE(WorkInParts(fd, c.needs - 100, perLine, others));
        EXPECT_FALSE(WorkInParts(fd, c.needs + 100, perLine, others));
        ::close(fd);
        ::close(otherFd);

        // Through the run's memory limit: just below it, in parts.
        FilterOptions options;
        options.keep = c.keep;
        if (c.withOther) {
            options.excludeLists = {other};
        }
        RecordingObserver observer;
        const RunReport report = RunFilter(path, options, observer,
                                           {.recordRemoved = c.recordRemoved,
                                            .countKeys = c.countKeys,
                                            .memoryLimit = c.needs - 100});
        EXPECT_EQ(report.outcome, RunOutcome::Written);
        EXPECT_TRUE(report.inParts);
        EXPECT_EQ(TempDir::read(path),
                  c.withOther || c.keep == KeepRule::UniqueOnly ? "" : "1234567\n");
    }
}

// LineStream against the plain cut of the reference, with pieces so small
// that lines, CR LFs and lone CRs and LFs fall across their ends.
TEST(LineStream, CutsAsTheLayoutSaysWhateverThePieceSize)
{
    const std::vector<std::string> contents = {
        "",
        "a",
        "\r\n",
        "a\r\nb",
        "a\r\nb\r\n",
        "a\nb\r\nc\n\r\n\r\n",
        "ab\rcd\r\r\ne\n",
        "\n\n",
        "abc\ndef\n",
        "lange Zeile ohne Ende",
        "\r",
        "x\r\n\r",
        "a\rbc\r\rd",
    };
    TempDir dir;
    for (const std::string& content : contents) {
        const FileLayout layout = ScanLayout(content);
        std::vector<std::string> expected;
        const std::string end(LineEndBytes(layout.lineEnd));
        for (size_t start = 0, i = 0; i < layout.lineCount; ++i) {
            const size_t at =
                layout.lineEnd == LineEnd::None ? std::string::npos : content.find(end, start);
            expected.push_back(content.substr(start, at - start));
            start = at == std::string::npos ? content.size() : at + end.size();
        }
        const std::string path = dir.write("liste.txt", "##" + content);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        for (const size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{64}}) {
            SCOPED_TRACE(testing::PrintToString(content) + ", piece " + std::to_string(piece));
            LineStream stream(fd, 2, content.size(), layout.lineEnd, piece);
            std::vector<std::string> lines;
            for (StreamLine line{}; stream.Next(line);) {
                EXPECT_EQ(line.index, lines.size());
                EXPECT_EQ(content.substr(line.start, line.bytes.size()), line.bytes);
                lines.emplace_back(line.bytes);
            }
            EXPECT_EQ(stream.error(), 0);
            EXPECT_EQ(lines, expected);
        }
        ::close(fd);
    }
}

TEST(LineStream, AListCutShortWhileItIsReadIsNoticed)
{
    TempDir dir;
    const std::string path = dir.write("liste.txt", "a\nb\nc\n");
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    LineStream stream(fd, 0, 12, LineEnd::Lf, 4); // as if it had been 12 bytes long
    StreamLine line{};
    while (stream.Next(line)) {
    }
    EXPECT_EQ(stream.error(), EPIPE);
    ::close(fd);
}

// The first pass in pieces of a few bytes finds what a look at the whole
// content finds: sequences, surrogate pairs and CR LFs fall across the ends.
TEST(ExamineList, FindsWhatTheWholeContentShowsWhateverThePieceSize)
{
    std::mt19937 random(99);
    const std::vector<std::string> pieces = {"a", "ä", "€", "😀", "\r", "\n", "\r\n", "\xC4", "b"};
    TempDir dir;
    TempFolder folder;
    ASSERT_FALSE(folder.Create(dir.file("liste.txt")));
    for (int round = 0; round < 300; ++round) {
        std::string text;
        for (int n = static_cast<int>(random() % 30); n > 0; --n) {
            text += pieces[random() % (round % 2 == 0 ? pieces.size() : pieces.size() - 2)];
        }
        const bool utf16 = round % 2 == 1;
        const std::string bytes = utf16 ? AsUtf16(text, round % 4 == 1) : text;
        ListText whole;
        ASSERT_EQ(PrepareListText(bytes, whole), PrepareResult::Ready);
        const std::string path = dir.write("liste.txt", bytes);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        for (const size_t piece : {size_t{2}, size_t{4}, size_t{6}, size_t{1024}}) {
            SCOPED_TRACE("round " + std::to_string(round) + ", piece " + std::to_string(piece));
            StreamedText streamed;
            int error = 0;
            ASSERT_EQ(ExamineList(
                          fd, bytes.size(), folder, streamed, [](uint64_t) { return true; }, error,
                          piece),
                      ExamineResult::Ready);
            EXPECT_EQ(streamed.encoding, whole.encoding);
            EXPECT_EQ(streamed.layout.lineEnd, whole.layout.lineEnd);
            EXPECT_EQ(streamed.layout.lineCount, whole.layout.lineCount);
            EXPECT_EQ(streamed.layout.loneLfs, whole.layout.loneLfs);
            EXPECT_EQ(streamed.layout.firstLoneLfLine, whole.layout.firstLoneLfLine);
            EXPECT_EQ(streamed.utf8, IsValidUtf8(whole.content));
            std::string content(streamed.size, '\0');
            ASSERT_EQ(::pread(streamed.fd, content.data(), content.size(),
                              static_cast<off_t>(streamed.offset)),
                      static_cast<ssize_t>(content.size()));
            EXPECT_EQ(content, whole.content);
        }
        ::close(fd);
    }
}

TEST(TempFolder, IsPrivateLeavesNoNamesAndGoesWithItsObject)
{
    TempDir dir;
    const std::string list = dir.write("liste.txt", "a\r\n");
    std::string path;
    {
        TempFolder folder;
        ASSERT_FALSE(folder.Create(list));
        path = folder.path();
        EXPECT_EQ(path.substr(0, dir.path().size() + 1), dir.path() + "/");
        EXPECT_TRUE(path.starts_with(dir.file(".liste.txt.listenkamm-parts-")));
        struct stat st = {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        const int fd = folder.NewFile();
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "x", 1), 1);
        EXPECT_TRUE(std::filesystem::is_empty(path));
        ::close(fd);
    }
    EXPECT_FALSE(TempDir::exists(path));
    EXPECT_EQ(dir.entryCount(), 1u);
}

TEST(TempFolder, RemovesWhatKilledRunsLeftButNotWhatARunHolds)
{
    TempDir dir;
    const std::string list = dir.write("liste.txt", "a\r\n");
    const std::string stale = dir.file(".liste.txt.listenkamm-parts-abc123");
    const std::string held = dir.file(".liste.txt.listenkamm-parts-xyz789");
    const std::string other = dir.file(".andere.txt.listenkamm-parts-abc123");
    for (const std::string& folder : {stale, held, other}) {
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    }
    dir.write(".liste.txt.listenkamm-parts-abc123/f0-1", "Rest");
    const int holding = ::open(held.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(::flock(holding, LOCK_EX), 0);
    {
        TempFolder folder;
        ASSERT_FALSE(folder.Create(list));
        EXPECT_FALSE(TempDir::exists(stale));
        EXPECT_TRUE(TempDir::exists(held));
        EXPECT_TRUE(TempDir::exists(other));
    }
    ::close(holding);
}

// A dry run's folder, in $TMPDIR: private, without the list's name, gone
// with its object; what a killed one left there goes with the next run.
TEST(TempFolder, InTheTemporaryFolder)
{
    TempDir tmp;
    std::optional<test::ScopedEnv> tmpdir(std::in_place, "TMPDIR", tmp.path() + "/");
    EXPECT_EQ(TempRoot(), tmp.path());
    const std::string stale = tmp.file("listenkamm-parts-abc123");
    ASSERT_EQ(::mkdir(stale.c_str(), 0700), 0);
    std::string path;
    {
        TempFolder folder;
        ASSERT_FALSE(folder.CreateInTempRoot());
        path = folder.path();
        EXPECT_TRUE(path.starts_with(tmp.file("listenkamm-parts-")));
        EXPECT_FALSE(TempDir::exists(stale));
        struct stat st = {};
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
    }
    EXPECT_EQ(tmp.entryCount(), 0u);
    ASSERT_EQ(::mkdir(stale.c_str(), 0700), 0);
    RemoveStaleTempFolders("/anderswo/liste.txt");
    EXPECT_EQ(tmp.entryCount(), 0u);
    tmpdir.emplace("TMPDIR", "relativ");
    EXPECT_EQ(TempRoot(), "/tmp");
}

} // namespace
} // namespace lk
