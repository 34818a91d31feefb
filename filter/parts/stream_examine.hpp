// The first pass of a run in parts: reads the whole list once, front to
// back, and finds out what the in-memory run learns from the list held in
// memory: its encoding, whether it is UTF-8 as a whole, its line end and
// lines. A UTF-16 list is turned into UTF-8 on the way, into an unnamed file
// in the run's temporary folder, which the later passes read instead.
#pragma once

#include "filter/lines/encoding.hpp"
#include "filter/lines/layout.hpp"

#include <cstdint>
#include <functional>

namespace lk {

class TempFolder;

// The mark the list open as fd, of size bytes, begins with (see DetectMark).
ListEncoding MarkOfFile(int fd, uint64_t size);

struct StreamedText
{
    ListEncoding encoding = ListEncoding::Bytes;
    // Where the walked content lies: the list behind its mark, or the UTF-8
    // file of a UTF-16 list, which this owns.
    int fd = -1;
    uint64_t offset = 0;
    uint64_t size = 0;
    FileLayout layout; // all but nonEmptyLines
    bool utf8 = true;  // the content is UTF-8 as a whole

    StreamedText() = default;
    ~StreamedText();
    StreamedText(const StreamedText&) = delete;
    StreamedText& operator=(const StreamedText&) = delete;

    int ownedFd = -1; // closed by the destructor
};

enum class ExamineResult
{
    Ready,
    NotText,
    Stopped,     // goOn said no
    ReadFailed,  // error says why
    Changed,     // the list ended before its size: cut short meanwhile
    WriteFailed, // the UTF-8 text of a UTF-16 list could not be written; error says why
};

// Examines the list open as fd, of size bytes, read in pieces of piece
// bytes (an even number; tests make it small). Asks goOn(bytes read) after
// each piece.
inline constexpr size_t kExaminePiece = size_t{8} << 20;
ExamineResult ExamineList(int fd, uint64_t size, const TempFolder& folder, StreamedText& text,
                          const std::function<bool(uint64_t)>& goOn, int& error,
                          size_t piece = kExaminePiece);

} // namespace lk
