// A list read front to back in large pieces, one line after the other, for
// a run that cannot hold the list in memory: the file is never read at
// random places, and what was read is dropped from the file cache behind.
#pragma once

#include "filter/lines/layout.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace lk {

// Reads [from, to) of the file open as fd in pieces.
class SequentialReader
{
public:
    SequentialReader(int fd, uint64_t from, uint64_t to);

    // Up to size bytes into buffer; 0 at the end or after a failure.
    size_t Read(char* buffer, size_t size);

    uint64_t done() const { return at_ - from_; }
    // The errno of a failed read; EPIPE when the file ended early (another
    // program cut it short while it was read).
    int error() const { return error_; }

private:
    int fd_;
    uint64_t from_;
    uint64_t at_;
    uint64_t to_;
    uint64_t droppedTo_;
    int error_ = 0;
};

// Writes size bytes to the file open as fd, however many calls it takes;
// false with error set (EIO when a write took nothing) on a failure.
bool WriteAll(int fd, const char* bytes, size_t size, int& error);

struct StreamLine
{
    uint64_t index;         // from 0
    uint64_t start;         // where it starts in the content
    std::string_view bytes; // without its line end; valid until Next refills
    uint64_t length;        // the line's, without its line end: a long line's bytes are its start
};

// Whether text, which comes in pieces of any size, is UTF-8 as a whole.
class Utf8Pieces
{
public:
    void Feed(std::string_view piece);
    // After the last piece.
    bool Valid() const;

private:
    bool valid_ = true;
    std::string carry_; // the start of a sequence cut by the end of a piece
};

// The lines of content [from, from + size) of a file, cut as layout says.
// A line of longFrom bytes or more that the buffer does not hold whole is
// handed out by its first longFrom bytes and its length, and read past: no
// line makes the buffer grow beyond the piece.
class LineStream
{
public:
    static constexpr size_t kPiece = size_t{8} << 20;
    static constexpr size_t kNoLongLines = ~size_t{0};

    LineStream(int fd, uint64_t from, uint64_t size, LineEnd lineEnd, size_t piece = kPiece,
               size_t longFrom = kNoLongLines);

    // The next line; false after the last or when a read failed (error()).
    bool Next(StreamLine& line);

    // Called before Next reads from the file into the memory the lines so far
    // are in: whoever holds on to their bytes lets go of them there.
    void BeforeRefill(std::function<void()> call) { beforeRefill_ = std::move(call); }

    uint64_t bytesDone() const { return reader_.done(); }
    int error() const { return reader_.error(); }

private:
    bool Fill();
    bool PassLongLine(StreamLine& line);

    SequentialReader reader_;
    uint64_t size_;
    LineEnd lineEnd_;
    size_t endLength_;
    std::string buffer_;
    size_t length_ = 0;          // bytes of the buffer in use
    size_t at_ = 0;              // where the next line starts in the buffer
    uint64_t bufferStart_ = 0;   // where the buffer starts in the content
    uint64_t index_ = 0;         // the next line's
    bool atEnd_ = false;         // the whole content is read
    bool lastHandedOut_ = false; // the piece after the last line end is out
    size_t longFrom_;
    std::string head_; // the start of the last long line
    std::function<void()> beforeRefill_;
};

} // namespace lk
