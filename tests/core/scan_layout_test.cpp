// The scan that counts a list's lines before the walk. The lists end where
// unreadable memory begins, so that reading a byte past their end faults.
#include "filter/walk/scan_layout.hpp"
#include "support/guarded_copy.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>

namespace lk {
namespace {

// Line by line, as plainly as possible.
FileLayout ReferenceLayout(const std::string& content)
{
    FileLayout layout;
    if (content.empty()) {
        return layout;
    }
    const bool crlf = content.find("\r\n") != std::string::npos;
    const bool lf = content.find('\n') != std::string::npos;
    const bool cr = content.find('\r') != std::string::npos;
    layout.lineEnd = crlf ? LineEnd::CrLf : lf ? LineEnd::Lf : cr ? LineEnd::Cr : LineEnd::None;
    const std::string end = crlf ? "\r\n" : lf ? "\n" : "\r";
    if (layout.lineEnd == LineEnd::None) {
        layout.lineCount = layout.nonEmptyLines = 1;
        return layout;
    }
    size_t start = 0;
    for (;;) {
        const size_t at = content.find(end, start);
        const size_t stop = at == std::string::npos ? content.size() : at;
        ++layout.lineCount;
        layout.nonEmptyLines += stop > start;
        if (crlf) {
            const auto lone = static_cast<uint64_t>(
                std::count(content.begin() + static_cast<std::ptrdiff_t>(start),
                           content.begin() + static_cast<std::ptrdiff_t>(stop), '\n'));
            if (lone > 0 && layout.loneLfs == 0) {
                layout.firstLoneLfLine = layout.lineCount;
            }
            layout.loneLfs += lone;
        }
        if (at == std::string::npos) {
            return layout;
        }
        start = at + end.size();
    }
}

TEST(ScanLayout, AgreesWithALineByLineCountAcrossBlockBoundaries)
{
    const std::string pieces[] = {"\r", "\n", "\r\n", "a", "\r\n\r\n", "bb"};
    std::mt19937 rng(99);
    for (int round = 0; round < 5000; ++round) {
        std::string content;
        const size_t n = rng() % 200;
        while (content.size() < n) {
            content += pieces[rng() % std::size(pieces)];
        }
        if (round % 3 == 0 && !content.empty()) {
            content[rng() % content.size()] = '\0';
        }
        const FileLayout expected = ReferenceLayout(content);
        const test::GuardedCopy list(content);
        // Scanned whole, and in two halves that meet in the middle; with the
        // widest instructions and with the plain ones.
        for (const auto& [splitFrom, widest] :
             {std::pair{kScanSplitFrom, true}, std::pair{size_t{1}, true},
              std::pair{kScanSplitFrom, false}, std::pair{size_t{1}, false}}) {
            const FileLayout got = ScanLayout(list.view(), {}, splitFrom, widest);
            ASSERT_EQ(got.lineEnd, expected.lineEnd) << round;
            ASSERT_EQ(got.lineCount, expected.lineCount) << round;
            ASSERT_EQ(got.nonEmptyLines, expected.nonEmptyLines) << round;
            ASSERT_EQ(got.loneLfs, expected.loneLfs) << round;
            ASSERT_EQ(got.firstLoneLfLine, expected.firstLoneLfLine) << round;
            ASSERT_EQ(got.holdsNul, content.find('\0') != std::string::npos) << round;
        }
    }
}

TEST(ScanLayout, CountsLinesPerLineEnd)
{
    struct L
    {
        std::string content;
        LineEnd end;
        uint64_t lines, nonEmpty;
    };
    const L cases[] = {
        {"", LineEnd::None, 0, 0},           {"abc", LineEnd::None, 1, 1},
        {"\n", LineEnd::Lf, 2, 0},           {"a\r\n", LineEnd::CrLf, 2, 1},
        {"a\r\n\r\nb", LineEnd::CrLf, 3, 2}, {"a\nb\n\nc", LineEnd::Lf, 4, 3},
        {"a\nb\r\n", LineEnd::CrLf, 2, 1},   {"\r", LineEnd::Cr, 2, 0},
        {"a\r\rb", LineEnd::Cr, 3, 2},       {"a\rb\n", LineEnd::Lf, 2, 1},
    };
    for (const L& c : cases) {
        const test::GuardedCopy list(c.content);
        const FileLayout l = ScanLayout(list.view());
        EXPECT_EQ(l.lineEnd, c.end) << c.content;
        EXPECT_EQ(l.lineCount, c.lines) << c.content;
        EXPECT_EQ(l.nonEmptyLines, c.nonEmpty) << c.content;
    }
}

TEST(ScanLayout, LooksForTheFirstLoneLfAskingAsItGoes)
{
    // A lone LF at the end of a CR LF list of some megabytes is looked for
    // after the scan; meanwhile the caller is asked as during the scan, and
    // may end it.
    std::string content;
    while (content.size() < 3 * kKeepGoingStride) {
        content += "Zeile\r\n";
    }
    const uint64_t lines = content.size() / 7;
    const std::string withLoneLf = content + "a\nb\r\n";
    const test::GuardedCopy plain(content);
    const test::GuardedCopy lone(withLoneLf);
    int scanAsks = 0;
    ScanLayout(plain.view(), [&] { return ++scanAsks, true; });
    int asks = 0;
    const FileLayout l = ScanLayout(lone.view(), [&] { return ++asks, true; });
    EXPECT_EQ(l.firstLoneLfLine, lines + 1);
    EXPECT_GE(asks, scanAsks + 2);

    int stopAsks = 0;
    const FileLayout stopped = ScanLayout(lone.view(), [&] { return ++stopAsks <= scanAsks + 1; });
    EXPECT_FALSE(stopped.complete);
}

} // namespace
} // namespace lk
