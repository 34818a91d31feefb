/*
 * Makes one front-to-back pass over a list to learn its encoding, line end, line count and whether
 * it is UTF-8, giving the answers a look at the whole content would give. ExamineList reads the
 * mark, then either scans the bytes behind it or turns a UTF-16 list into UTF-8 in a new temporary
 * file and scans that. ContentScan gathers its counts piece by piece and carries a trailing CR
 * over to the next piece. StreamedText records where the later passes read and owns the UTF-8
 * copy.
 */
#include "filter/parts/stream_examine.hpp"

#include "filter/keys/casefold.hpp"
#include "filter/parts/list_stream.hpp"
#include "kobaltsammlung/sys.hpp"
#include "kobaltsammlung/temp_folder.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>

namespace lk {
namespace {

// Counts line ends and checks for UTF-8 and NUL bytes in content that comes
// in pieces of any size, with the same answers a look at the whole gives.
class ContentScan
{
public:
    void Feed(std::string_view piece)
    {
        // Empty pieces are skipped, because CountLineEnds reads the piece's last byte.
        if (piece.empty()) {
            return;
        }
        size_ += piece.size();
        nul_ = nul_ || std::memchr(piece.data(), '\0', piece.size()) != nullptr;
        CountLineEnds(piece);
        utf8_.Feed(piece);
    }

    bool nul() const { return nul_; }

    FileLayout Layout() const
    {
        FileLayout layout;
        if (size_ == 0) {
            return layout;
        }
        if (crlf_ > 0) {
            layout.lineEnd = LineEnd::CrLf;
            layout.lineCount = crlf_ + 1;
            layout.loneLfs = lf_ - crlf_;
            layout.firstLoneLfLine = firstLoneLfLine_;
        } else if (lf_ > 0) {
            layout.lineEnd = LineEnd::Lf;
            layout.lineCount = lf_ + 1;
        } else {
            // Without any LF, CRs cut the lines; with neither, the whole content is one line.
            layout.lineEnd = cr_ > 0 ? LineEnd::Cr : LineEnd::None;
            layout.lineCount = cr_ + 1;
        }
        layout.nonEmptyLines = layout.lineCount; // not counted: at most this
        return layout;
    }

    bool Utf8() const { return utf8_.Valid(); }

private:
    void CountLineEnds(std::string_view piece)
    {
        const char* data = piece.data();
        const char* end = data + piece.size();
        for (const char* at = data;
             (at = static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(end - at))));
             ++at) {
            // An LF at a piece's start looks at the last byte of the piece before it, so a CRLF
            // split between two pieces still counts once.
            const bool afterCr = at > data ? at[-1] == '\r' : lastWasCr_;
            if (afterCr) {
                ++crlf_;
            } else if (firstLoneLfLine_ == 0) {
                firstLoneLfLine_ = lf_ + 1; // every LF before it ended a line
            }
            ++lf_;
        }
        lastWasCr_ = piece.back() == '\r';
        // CRs cut the lines only of a list without any LF: once one came,
        // they need no counting.
        if (lf_ == 0) {
            cr_ += static_cast<uint64_t>(std::count(data, end, '\r'));
        }
    }

    uint64_t size_ = 0;
    uint64_t lf_ = 0;
    uint64_t crlf_ = 0;
    uint64_t cr_ = 0; // counted while no LF came
    uint64_t firstLoneLfLine_ = 0;
    bool lastWasCr_ = false;
    bool nul_ = false;
    Utf8Pieces utf8_;
};

ExamineResult ReadFailure(const SequentialReader& reader, int& error)
{
    error = reader.error();
    // An EPIPE from the reader is taken as the list having been cut short, as opposed to other
    // read errors.
    return error == EPIPE ? ExamineResult::Changed : ExamineResult::ReadFailed;
}

// The content behind the mark, scanned as it is.
ExamineResult ScanBytes(int fd, uint64_t from, uint64_t size, size_t piece, ContentScan& scan,
                        const std::function<bool(uint64_t)>& goOn, int& error)
{
    SequentialReader reader(fd, from, size);
    // The buffer is no larger than the content behind the mark. With nothing behind the mark, the
    // loop never runs and the result is Ready.
    std::string buffer(static_cast<size_t>(std::min<uint64_t>(piece, size - from)), '\0');
    while (reader.done() < size - from) {
        const size_t n = reader.Read(buffer.data(), buffer.size());
        if (n == 0) {
            return ReadFailure(reader, error);
        }
        scan.Feed(std::string_view(buffer.data(), n));
        // A NUL ends the scan at once, before goOn is asked.
        if (scan.nul()) {
            return ExamineResult::NotText;
        }
        if (!goOn(reader.done())) {
            return ExamineResult::Stopped;
        }
    }
    return ExamineResult::Ready;
}

bool IsHighSurrogate(const char* unit, ListEncoding byteOrder)
{
    // In little-endian order the high byte of a unit is its second byte; 0xD8 to 0xDB opens a
    // surrogate pair.
    const auto high =
        static_cast<unsigned char>(byteOrder == ListEncoding::Utf16Le ? unit[1] : unit[0]);
    return high >= 0xD8 && high < 0xDC;
}

// A UTF-16 list turned into UTF-8 into out, and scanned as that. A piece
// never ends between the two halves of a surrogate pair.
ExamineResult TranscodeUtf16(int fd, uint64_t size, size_t piece, ListEncoding byteOrder, int out,
                             ContentScan& scan, uint64_t& written,
                             const std::function<bool(uint64_t)>& goOn, int& error)
{
    // Reading starts at byte 2, behind the mark, and done counts from there. So the loop ends at
    // size - 2, and goOn gets the bytes read past the mark.
    SequentialReader reader(fd, 2, size);
    piece = static_cast<size_t>(std::min<uint64_t>(piece, size));
    // The two spare bytes hold a unit kept from the last piece, in front of a full new piece.
    std::string buffer(piece + 2, '\0');
    std::string utf8;
    size_t kept = 0; // a high surrogate from the end of the last piece
    while (reader.done() < size - 2) {
        const size_t n = reader.Read(buffer.data() + kept, piece);
        if (n == 0) {
            return ReadFailure(reader, error);
        }
        size_t length = kept + n;
        kept = 0;
        // A high surrogate at a piece's end waits for its low half. For example, a little-endian
        // piece ending in 3D D8 converts all but those two bytes, which move to the front for the
        // next read. At the list's end the surrogate is converted as it is.
        if (reader.done() < size - 2 && IsHighSurrogate(buffer.data() + length - 2, byteOrder)) {
            kept = 2;
            length -= 2;
        }
        utf8.clear();
        Utf16ToUtf8(std::string_view(buffer.data(), length), byteOrder, utf8);
        std::memmove(buffer.data(), buffer.data() + length, kept);
        scan.Feed(utf8);
        if (!WriteAll(out, utf8.data(), utf8.size(), error)) {
            return ExamineResult::WriteFailed;
        }
        written += utf8.size();
        if (!goOn(reader.done())) {
            return ExamineResult::Stopped;
        }
    }
    // Unlike in ScanBytes, a NUL is only answered after the whole list has been written out.
    return scan.nul() ? ExamineResult::NotText : ExamineResult::Ready;
}

} // namespace

ListEncoding MarkOfFile(int fd, uint64_t size)
{
    char mark[3] = {};
    const ssize_t n = sys::Current().pread(fd, mark, sizeof mark, 0);
    // A failed read passes no bytes to DetectMark; a short file passes as many as it has.
    return DetectMark(std::string_view(mark, n > 0 ? static_cast<size_t>(n) : 0), size);
}

StreamedText::~StreamedText()
{
    if (ownedFd >= 0) {
        sys::Current().close(ownedFd);
    }
}

ExamineResult ExamineList(int fd, uint64_t size, const TempFolder& folder, StreamedText& text,
                          const std::function<bool(uint64_t)>& goOn, int& error, size_t piece)
{
    text.encoding = MarkOfFile(fd, size);
    const uint64_t from = ByteOrderMark(text.encoding).size();
    ContentScan scan;
    ExamineResult result = ExamineResult::Ready;
    if (IsUtf16(text.encoding)) {
        text.ownedFd = folder.NewFile();
        if (text.ownedFd < 0) {
            error = errno;
            return ExamineResult::WriteFailed;
        }
        text.fd = text.ownedFd;
        text.offset = 0;
        // text.size starts at 0 and grows with each UTF-8 piece written.
        result =
            TranscodeUtf16(fd, size, piece, text.encoding, text.fd, scan, text.size, goOn, error);
    } else {
        text.fd = fd;
        text.offset = from;
        text.size = size - from;
        result = ScanBytes(fd, from, size, piece, scan, goOn, error);
    }
    // On any other result, layout and utf8 keep their defaults; a UTF-8 file already made stays
    // owned and is closed by the destructor.
    if (result != ExamineResult::Ready) {
        return result;
    }
    text.layout = scan.Layout();
    text.utf8 = scan.Utf8();
    return ExamineResult::Ready;
}

} // namespace lk
