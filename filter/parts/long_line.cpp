/*
 * Reads a range of the content file a piece at a time, so a line too long to hold can still be
 * scanned, checked and keyed. ReadPieces is the base: a SequentialReader feeds buffers of at most
 * content.piece bytes to a callback that may stop early. FirstColumnOf and LineBytesOf use it to
 * find where the first column ends and whether the line is UTF-8 with high bytes. ComparedPieces
 * yields a key at a KeyPlace folded piece by piece, cutting only where FoldCut allows. HashAtPlace
 * and SameKeys consume those pieces to hash one key or to compare two keys, either of which may
 * also be held in memory.
 */
#include "filter/parts/long_line.hpp"
#include "filter/lines/utf8_code.hpp"

#include "filter/keys/first_column.hpp"
#include "filter/keys/long_key.hpp"
#include "filter/parts/list_stream.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace lk {
namespace {

// FoldCut looks at most this far past a place to tell whether it may cut
// there (a code point and the 32 marks after it): a place with fewer bytes
// read behind it is not taken.
constexpr size_t kCutLooksAhead = 33 * 4 + 8;

// Where the first column of a line that comes in pieces ends, as
// FirstColumnLength says of the whole line.
class ColumnScan
{
public:
    ColumnScan(char separator, bool quoted) : separator_(separator), quoted_(quoted) {}

    // False once the answer is known.
    bool Feed(std::string_view piece)
    {
        // at_ counts bytes across every piece fed, so the column found is an offset from the
        // line's start.
        for (size_t i = 0; i < piece.size(); ++i, ++at_) {
            const char c = piece[i];
            // The first separator is kept whatever the quotes do; it is the answer when a quote
            // never closes.
            if (firstSeparator_ == kNoSeparator && c == separator_) {
                firstSeparator_ = at_;
            }
            // Quoted mode begins after byte 0, the opening quote, and lasts until a quote that is
            // not doubled.
            if (quoted_ && at_ > 0 && !closed_) {
                // Inside the quotes: a quote ends them unless another follows.
                if (quoteBefore_) {
                    quoteBefore_ = false;
                    if (c == '"') {
                        continue; // a doubled quote
                    }
                    closed_ = true;
                } else {
                    quoteBefore_ = c == '"';
                    continue;
                }
            }
            // Returning false tells ReadPieces to stop reading, since the answer is known.
            if (c == separator_ && (!quoted_ || closed_)) {
                column_ = at_;
                return false;
            }
        }
        return true;
    }

    // After the last piece, or once Feed said false.
    size_t Column() const
    {
        // quoteBefore_ still set at the end means the last byte was a closing quote, so the field
        // was closed and column_ stands as found.
        if (column_ != kNoSeparator || !quoted_ || closed_ || quoteBefore_) {
            return column_; // a quote at the very end closes too
        }
        // A quote that never closes is an ordinary byte: the first separator
        // ends the column.
        return firstSeparator_;
    }

private:
    char separator_;
    bool quoted_;
    bool closed_ = false;
    bool quoteBefore_ = false;
    uint64_t at_ = 0;
    size_t firstSeparator_ = kNoSeparator;
    size_t column_ = kNoSeparator;
};

} // namespace

bool ReadPieces(const ContentFile& content, uint64_t start, uint64_t length,
                const std::function<bool(std::string_view)>& take, int& error)
{
    SequentialReader reader(content.fd, content.offset + start, content.offset + start + length);
    // The buffer is no larger than the range, so a short line allocates only its own length.
    std::string buffer(static_cast<size_t>(std::min<uint64_t>(content.piece, length)), '\0');
    while (reader.done() < length) {
        const size_t n = reader.Read(buffer.data(), buffer.size());
        if (n == 0) {
            // While bytes are still owed, a zero from Read is always a failure; a file that ended
            // early shows as EPIPE.
            error = reader.error() != 0 ? reader.error() : EIO;
            return false;
        }
        // A callback that declines more bytes ends the read early, and this still counts as
        // success.
        if (!take(std::string_view(buffer.data(), n))) {
            return true;
        }
    }
    return true;
}

bool FirstColumnOf(const ContentFile& content, uint64_t start, uint64_t length, char separator,
                   size_t& column, int& error)
{
    // The first byte is read alone to choose quoted scanning. An empty line has no column and
    // succeeds, while a failed read returns false.
    char first = 0;
    if (length == 0 || !ReadPieces(
                           content, start, 1,
                           [&first](std::string_view piece) {
                               first = piece[0];
                               return false;
                           },
                           error)) {
        column = kNoSeparator;
        return length == 0;
    }
    ColumnScan scan(separator, first == '"' && separator != '"');
    // The scan reads the line again from byte 0, so its offsets match the line's.
    if (!ReadPieces(
            content, start, length, [&scan](std::string_view piece) { return scan.Feed(piece); },
            error)) {
        return false;
    }
    column = scan.Column();
    return true;
}

bool LineBytesOf(const ContentFile& content, uint64_t start, uint64_t length, LineBytes& bytes,
                 int& error)
{
    Utf8Pieces check;
    bool high = false;
    if (!ReadPieces(
            content, start, length,
            [&](std::string_view piece) {
                check.Feed(piece);
                // high is set once any piece holds a byte that FirstHighByte finds; Utf8Pieces
                // judges UTF-8 across the piece cuts.
                high = high || FirstHighByte(piece) != piece.size();
                return true;
            },
            error)) {
        return false;
    }
    bytes = {check.Valid(), high};
    return true;
}

ComparedPieces::ComparedPieces(const ContentFile& content, const KeyPlace& place)
    : content_(content), place_(place)
{
}

std::string_view ComparedPieces::Next()
{
    out_.clear();
    while (out_.empty() && (read_ < place_.length || !raw_.empty()) && error_ == 0) {
        // Read a piece more behind what is left of the last.
        const uint64_t want =
            std::min<uint64_t>(std::max(content_.piece, 2 * kCutLooksAhead), place_.length - read_);
        const size_t kept = raw_.size();
        raw_.resize(kept + static_cast<size_t>(want));
        const uint64_t from = content_.offset + place_.start + read_;
        SequentialReader reader(content_.fd, from, from + want);
        if (want > 0 && reader.Read(raw_.data() + kept, static_cast<size_t>(want)) != want) {
            error_ = reader.error() != 0 ? reader.error() : EIO;
            return {};
        }
        read_ += want;
        size_t cut = raw_.size();
        // Only UTF-8 folding needs a careful cut, and only while bytes remain; the last piece, or
        // a byte-wise fold, is folded whole.
        if (read_ < place_.length && place_.fold == KeyFold::Utf8) {
            // Only whole code points are looked at.
            size_t whole = raw_.size();
            for (size_t back = 1; back <= 4 && back <= raw_.size(); ++back) {
                if (!IsUtf8Continuation(static_cast<unsigned char>(raw_[raw_.size() - back]))) {
                    whole = raw_.size() - back;
                    break;
                }
            }
            // FoldCut is asked for a place near the middle of what is held. With fewer than
            // kCutLooksAhead bytes behind the cut, the loop reads more and tries again with a
            // larger raw_.
            cut = FoldCut(std::string_view(raw_.data(), whole), raw_.size() / 2, CaseMapping::Utf8);
            if (cut + kCutLooksAhead > raw_.size()) {
                continue; // no place to cut yet: read more
            }
        }
        const std::string_view piece(raw_.data(), cut);
        if (place_.fold == KeyFold::None) {
            out_.assign(piece);
        } else {
            FoldCase(piece,
                     place_.fold == KeyFold::Utf8 ? CaseMapping::Utf8 : CaseMapping::Windows1252,
                     out_);
        }
        // The bytes after the cut stay in raw_ and are folded together with the next read.
        raw_.erase(0, cut);
    }
    return out_;
}

bool HashAtPlace(const ContentFile& content, const KeyPlace& place, uint64_t& hash,
                 uint64_t& length, int& error)
{
    XXH3_state_t state;
    XXH3_64bits_reset(&state);
    ComparedPieces pieces(content, place);
    length = 0;
    // An empty piece means the end or a failure, and error() tells which. XXH3's streaming state
    // gives the same digest as hashing all the folded bytes at once, wherever the cuts fall.
    for (std::string_view piece = pieces.Next(); !piece.empty(); piece = pieces.Next()) {
        XXH3_64bits_update(&state, piece.data(), piece.size());
        length += piece.size();
    }
    error = pieces.error();
    hash = XXH3_64bits_digest(&state);
    return error == 0;
}

bool SameKeys(const ContentFile& content, const ComparedKey& a, const ComparedKey& b, bool& same,
              int& error)
{
    // A key in memory is one piece.
    struct Source
    {
        std::string_view bytes;
        std::unique_ptr<ComparedPieces> pieces;
        bool given = false;
        std::string_view Next()
        {
            if (pieces) {
                return pieces->Next();
            }
            // A key held in memory is given once and then yields empty, which marks its end.
            return std::exchange(given, true) ? std::string_view() : bytes;
        }
    };
    Source sa{a.bytes, a.place ? std::make_unique<ComparedPieces>(content, *a.place) : nullptr};
    Source sb{b.bytes, b.place ? std::make_unique<ComparedPieces>(content, *b.place) : nullptr};
    std::string_view x;
    std::string_view y;
    for (;;) {
        if (x.empty()) {
            x = sa.Next();
        }
        if (y.empty()) {
            y = sb.Next();
        }
        // The error is checked after each fetch, so an empty piece from a failed read is not taken
        // for a key's end.
        error = sa.pieces && sa.pieces->error() != 0 ? sa.pieces->error()
                : sb.pieces                          ? sb.pieces->error()
                                                     : 0;
        if (error != 0) {
            return false;
        }
        // Once either side runs out, the keys are the same only if both ran out together.
        if (x.empty() || y.empty()) {
            same = x.empty() && y.empty();
            return true;
        }
        // Only the overlap is compared and the rest of the longer piece is kept, so keys cut at
        // different places still line up byte for byte.
        const size_t n = std::min(x.size(), y.size());
        if (std::memcmp(x.data(), y.data(), n) != 0) {
            same = false;
            return true;
        }
        x.remove_prefix(n);
        y.remove_prefix(n);
    }
}

} // namespace lk
