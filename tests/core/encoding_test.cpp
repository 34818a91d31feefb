// Lists as they come: byte-order marks, UTF-16 of both byte orders, files
// that are no text.
#include "filter/run.hpp"
#include "filter/walk/list_text.hpp"
#include "support/reference_filter.hpp"
#include "support/string_sink.hpp"
#include "support/temp_dir.hpp"
#include "support/walk_variants.hpp"

#include <gtest/gtest.h>

#include <random>

namespace lk {
namespace {

using test::QuietObserver;
using test::StringSink;

using test::TempDir;

// "text" (UTF-8) as UTF-16 with its mark.
std::string Utf16(const std::string& text, bool littleEndian = true)
{
    // The byte-order mark goes before the encoded text, in the same byte order as the units after
    // it.
    return (littleEndian ? "\xFF\xFE" : "\xFE\xFF") +
           test::ReferenceUtf16Encode(text, littleEndian);
}

// Each case writes its bytes to a fresh file and runs RunFilter on it. It then checks the outcome,
// the file's bytes afterwards, the counts and what is left in the directory.
TEST(ListEncodings, BytesInBytesAndCountsOut)
{
    // With this option the key is the text before the first tab, so a UTF-16 line without a tab
    // gives SeparatorMissing.
    FilterOptions firstColumn;
    firstColumn.multiColumn = true;
    firstColumn.separatorCode = '\t';
    struct Case
    {
        const char* name;
        std::string in;
        FilterOptions options;
        RunOutcome outcome;
        std::string out;
        int32_t entries, duplicates;
    };
    // The UTF-8 byte-order mark, EF BB BF.
    const std::string bom = "\xEF\xBB\xBF";
    const std::vector<Case> cases = {
        {"the mark is no part of the first key",
         bom + "abc\r\nABC\r\nabc\r\n",
         {},
         RunOutcome::Written,
         bom + "abc\r\n",
         1,
         2},
        {"the mark stays when nothing is left",
         bom + "\r\n\r\n",
         {},
         RunOutcome::Written,
         bom,
         0,
         0},
        {"a mark alone", bom, {}, RunOutcome::Unchanged, bom, 0, 0},
        {"UTF-16 LE, case and empty lines",
         Utf16("Müller\r\nabc\r\nMÜLLER\r\n\r\nABC\r\nx"),
         {},
         RunOutcome::Written,
         Utf16("Müller\r\nabc\r\nx\r\n"),
         3,
         2},
        {"UTF-16 BE, LF lines",
         Utf16("Straße\nSTRASSE\nstraße\n", false),
         {},
         RunOutcome::Written,
         Utf16("Straße\nSTRASSE\n", false),
         2,
         1},
        {"UTF-16, first column", Utf16("k1\tx\r\nK1\ty\r\nk2\tz\r\n"), firstColumn,
         RunOutcome::Written, Utf16("k1\tx\r\nk2\tz\r\n"), 2, 1},
        {"UTF-16, a line without the separator", Utf16("k1\tx\r\nk2\r\n"), firstColumn,
         RunOutcome::SeparatorMissing, Utf16("k1\tx\r\nk2\r\n"), 1, 0},
        {"UTF-16, characters beyond the first plane",
         Utf16("😀a\n😀A\n😁a\n"),
         {},
         RunOutcome::Written,
         Utf16("😀a\n😁a\n"),
         2,
         1},
        {"UTF-16, an unpaired surrogate compares and stays as it is",
         std::string("\xFF\xFE"
                     "a\0\x00\xD8"
                     "b\0\n\0a\0\x00\xD8"
                     "b\0\n\0",
                     18),
         {},
         RunOutcome::Written,
         std::string("\xFF\xFE"
                     "a\0\x00\xD8"
                     "b\0\n\0",
                     10),
         1,
         1},
        {"UTF-16 of odd length is no text",
         std::string("\xFF\xFE"
                     "a\0b",
                     5),
         {},
         RunOutcome::NotText,
         std::string("\xFF\xFE"
                     "a\0b",
                     5),
         0,
         0},
        {"UTF-16 holding U+0000 is no text",
         Utf16(std::string("a\0b\n", 4)),
         {},
         RunOutcome::NotText,
         Utf16(std::string("a\0b\n", 4)),
         0,
         0},
        {"a NUL byte far into a list makes it no text",
         std::string(100000, 'a') + std::string("\r\nb\0c\r\n", 7),
         {},
         RunOutcome::NotText,
         std::string(100000, 'a') + std::string("\r\nb\0c\r\n", 7),
         0,
         0},
        {"a workbook is no text",
         std::string("PK\x03\x04\x14\0\x06\0x\r\nx\r\n", 14),
         {},
         RunOutcome::NotText,
         std::string("PK\x03\x04\x14\0\x06\0x\r\nx\r\n", 14),
         0,
         0},
    };
    // A new TempDir for each case lets entryCount see only that case's files.
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.write("liste.txt", c.in);
        RunObserver observer;
        const RunReport report = RunFilter(path, c.options, observer);
        EXPECT_EQ(report.outcome, c.outcome) << c.name;
        EXPECT_EQ(TempDir::read(path), c.out) << c.name;
        EXPECT_EQ(report.entries, c.entries) << c.name;
        EXPECT_EQ(report.duplicates, c.duplicates) << c.name;
        // A written list leaves the input as path + ".BAK". Any other outcome leaves the list
        // untouched and alone in the directory.
        if (c.outcome == RunOutcome::Written) {
            EXPECT_EQ(TempDir::read(path + ".BAK"), c.in) << c.name;
        } else {
            EXPECT_EQ(dir.entryCount(), 1u) << c.name << ": nothing written";
        }
    }
}

// Filtering the same text as UTF-8 and as UTF-16 must give equal entries, duplicates and line
// totals. The UTF-16 file afterwards must also equal the filtered UTF-8 file encoded as UTF-16 in
// the same order.
TEST(ListEncodings, TheCountsOfAUtf16ListAreThoseOfItsUtf8Equivalent)
{
    const std::string text = "Ärger\r\närger\r\nÄRGER\r\nÖl\r\n\r\nöl\r\nZ";
    for (const bool le : {true, false}) {
        TempDir dir;
        RunObserver observer;
        // Distinct names keep the two runs' files and backups apart in the one directory.
        const RunReport utf8 = RunFilter(dir.write("a.txt", text), {}, observer);
        const RunReport utf16 = RunFilter(dir.write("b.txt", Utf16(text, le)), {}, observer);
        EXPECT_EQ(utf16.entries, utf8.entries);
        EXPECT_EQ(utf16.duplicates, utf8.duplicates);
        EXPECT_EQ(utf16.totalLines, utf8.totalLines);
        EXPECT_EQ(utf16.encoding, le ? ListEncoding::Utf16Le : ListEncoding::Utf16Be);
        EXPECT_EQ(TempDir::read(dir.file("b.txt")), Utf16(TempDir::read(dir.file("a.txt")), le));
    }
}

TEST(Utf16Sink, PiecesCutAnywhereGiveTheSameBytes)
{
    const std::string text = "aÄ€😀\r\nß\xED\xA0\x80z"; // 1 to 4 bytes, and a lone surrogate
    std::string whole;
    // Three hundred copies give random pieces room to cut characters of every width at every
    // offset.
    for (int i = 0; i < 300; ++i) {
        whole += text;
    }
    // A fixed seed makes the cut points the same on every run.
    std::mt19937 random(7);
    for (const ListEncoding order : {ListEncoding::Utf16Le, ListEncoding::Utf16Be}) {
        const std::string expected = Utf8ToUtf16(whole, order);
        for (int round = 0; round < 20; ++round) {
            StringSink target;
            // The deque receives the sink's buffers of converted bytes, which the target may still
            // refer to.
            std::deque<std::string> store;
            Utf16Sink sink(target, order, store);
            for (size_t at = 0; at < whole.size();) {
                // random() % 9 gives 0 to 8 bytes, so some appends are empty.
                const size_t n = std::min<size_t>(random() % 9, whole.size() - at);
                sink.Append(whole.data() + at, n);
                at += n;
            }
            // No flush is called: once the last piece ends on a whole character, everything has
            // reached the target.
            ASSERT_EQ(target.bytes, expected);
        }
        std::string back;
        // Decoding back must give the original bytes exactly, the lone surrogate's three bytes
        // included.
        ASSERT_TRUE(Utf16ToUtf8(expected, order, back));
        EXPECT_EQ(back, whole);
    }
}

TEST(Utf16, LongTextsConvertAsTheReferenceDoesBothWays)
{
    // Runs of ASCII of every length between other characters, long enough
    // that the conversion's pieces and buffers end at every kind of place;
    // and a surrogate pair across the end of the first piece of units.
    std::mt19937 random(11);
    // Characters of two, three and four bytes, a lone surrogate in its three-byte form, and a line
    // end.
    const std::vector<std::string> others = {"Ä", "€", "😀", "\xED\xA0\x80", "\r\n"};
    for (int round = 0; round < 8; ++round) {
        // In round 0, 8191 ASCII bytes become 8191 units, so the pair of the four-byte character
        // takes units 8191 and 8192.
        std::string utf8 = round == 0 ? std::string(8191, 'a') + "😀" : "";
        // Each round grows to at least 70000 bytes, with ASCII runs of 0 to 39 letters.
        while (utf8.size() < 70000) {
            utf8 += std::string(random() % 40, static_cast<char>('a' + random() % 26));
            utf8 += others[random() % others.size()];
        }
        for (const ListEncoding order : {ListEncoding::Utf16Le, ListEncoding::Utf16Be}) {
            const std::string utf16 = Utf8ToUtf16(utf8, order);
            // The encoding is checked against the reference decoder and against Utf16ToUtf8.
            EXPECT_EQ(test::ReferenceUtf16Decode(utf16, order == ListEncoding::Utf16Le), utf8)
                << round;
            std::string back;
            ASSERT_TRUE(Utf16ToUtf8(utf16, order, back));
            EXPECT_EQ(back, utf8) << round;
        }
    }
}

// Takes bytes by reference and writes them out only now and then, until it
// has written two megabytes; then it copies them at once. So does a new file
// before and after its writer thread takes over.
class LaterWritingSink final : public LineSink
{
public:
    // Bytes copied out of the held pointers so far, in append order.
    std::string written;

    // Only the pointer and size are stored, so the caller's bytes must stay valid until WriteHeld.
    // Copying happens every 700th append, and on every append once two MiB (2 << 20 bytes) are
    // written.
    void Append(const char* bytes, size_t size) override
    {
        held_.emplace_back(bytes, size);
        if (written.size() >= (size_t{2} << 20) || ++appends_ % 700 == 0) {
            WriteHeld();
        }
    }
    // True while any handed-over pointer has not been copied yet.
    bool HoldsBytes() const override { return !held_.empty(); }
    void WriteHeld()
    {
        for (const auto& [bytes, size] : held_) {
            written.append(bytes, size);
        }
        held_.clear();
    }

private:
    // Pointers into the caller's buffers with their lengths, in append order.
    std::vector<std::pair<const char*, size_t>> held_;
    int appends_ = 0;
};

// About five MiB of UTF-8 goes in 1000-byte appends; the store must never hold more than four
// buffers. This is possible only if a buffer is reused once the target no longer refers to it.
TEST(Utf16Sink, ReusesItsMemoryOnlyOnceTheTargetHoldsNoneOfIt)
{
    std::string whole;
    for (int line = 0; whole.size() < (size_t{5} << 20); ++line) {
        whole += "Zeile " + std::to_string(line) + " mit Ä, € und 😀\r\n";
    }
    const std::string expected = Utf8ToUtf16(whole, ListEncoding::Utf16Le);
    LaterWritingSink target;
    std::deque<std::string> store;
    Utf16Sink sink(target, ListEncoding::Utf16Le, store);
    size_t most = 0;
    for (size_t at = 0; at < whole.size(); at += 1000) {
        sink.Append(whole.data() + at, std::min<size_t>(1000, whole.size() - at));
        // The largest number of buffers the store ever held.
        most = std::max(most, store.size());
    }
    // Pointers still held are copied before the comparison. Their buffers must still be alive in
    // the store at this point.
    target.WriteHeld();
    EXPECT_EQ(target.written, expected);
    EXPECT_LE(most, 4u) << "ten megabytes of UTF-16 in chunks of one";
}

// Runs 400 random lists, and round % 4 picks the form: plain UTF-8, UTF-8 with its mark, UTF-16 LE
// or UTF-16 BE. Each list is prepared, filtered and compared with the reference model of a whole
// file.
TEST(ListEncodings, AgreeWithTheReferenceModelOnRandomLists)
{
    std::mt19937 random(42);
    const std::vector<std::string> pieces = {"a", "A", "ä", "Ä", "😀", "\t", "\r\n", "\n", "b"};
    for (int round = 0; round < 400; ++round) {
        std::string text;
        for (int n = static_cast<int>(random() % 40); n > 0; --n) {
            text += pieces[random() % pieces.size()];
        }
        const int kind = static_cast<int>(round % 4);
        // Kind 2 passes true and is little-endian; kind 3 is big-endian.
        const std::string bytes = kind == 0   ? text
                                  : kind == 1 ? "\xEF\xBB\xBF" + text
                                              : Utf16(text, kind == 2);
        FilterOptions options;
        options.caseSensitive = (random() & 1) != 0;
        options.multiColumn = (random() & 1) != 0;
        const test::ReferenceFileResult expected = test::ReferenceFilterFile(bytes, options);

        ListText prepared;
        // The pieces hold no NUL byte, so every generated list must prepare as text.
        ASSERT_EQ(PrepareListText(bytes, prepared), PrepareResult::Ready);
        QuietObserver quiet;
        StringSink sink;
        const WalkReport report = FilterListText(prepared, options, quiet, sink);
        // When the reference finds a line without the separator, only the result is compared, not
        // the output or counts.
        if (expected.result.separatorMissing) {
            EXPECT_EQ(report.result, WalkResult::SeparatorMissing) << round;
            continue;
        }
        ASSERT_EQ(report.result, WalkResult::Completed) << round;
        EXPECT_EQ(sink.bytes, expected.result.output) << round;
        EXPECT_EQ(report.entryCount, expected.result.entries) << round;
        EXPECT_EQ(report.duplicateCount, expected.result.duplicates) << round;
    }
}

} // namespace
} // namespace lk
