// How a list's bytes are written down: with or without a byte-order mark, in
// UTF-16 of either byte order, or not as text at all. The filter works on
// 8-bit text; a UTF-16 list is filtered as its UTF-8 equivalent and written
// back in UTF-16, byte for byte where it was kept.
#pragma once

#include "filter/lines/layout.hpp"
#include "filter/lines/line_sink.hpp"

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace lk {

enum class ListEncoding
{
    Bytes,   // 8-bit text without a mark: UTF-8 or Windows-1252, decided by the engine
    Utf8Bom, // UTF-8 behind the mark EF BB BF
    Utf16Le, // behind the mark FF FE
    Utf16Be, // behind the mark FE FF
    NotText, // holds NUL bytes and is no UTF-16: a workbook, a PDF, a program
};

// Looks at the mark at the start and, for a list without a UTF-16 mark, for
// a NUL byte anywhere. A UTF-16 list of an odd number of bytes is cut short
// and counts as NotText.
ListEncoding DetectEncoding(std::string_view content);

// The same from the mark alone: never NotText. A list without a UTF-16 mark
// that holds a NUL byte is no text; the caller looks for one on its way
// through the list (FileLayout::holdsNul).
ListEncoding DetectMark(std::string_view content);
// The same from the first bytes of a list of size bytes, for a list read
// from its file: a UTF-16 mark counts only on an even number of bytes.
ListEncoding DetectMark(std::string_view start, uint64_t size);

inline bool IsUtf16(ListEncoding encoding)
{
    return encoding == ListEncoding::Utf16Le || encoding == ListEncoding::Utf16Be;
}

// The mark the list starts with ("" for Bytes and NotText).
std::string_view ByteOrderMark(ListEncoding encoding);

// UTF-16 text (without its mark) as UTF-8, appended to out. A surrogate
// without its partner becomes the three bytes it would have as a code point
// of its own, so the way back gives the same bytes, and the text compares as
// it is. Asks keepGoing every few megabytes; false when it said no.
bool Utf16ToUtf8(std::string_view utf16, ListEncoding byteOrder, std::string& out,
                 const KeepGoing& keepGoing = {});

// The way back for a whole text.
std::string Utf8ToUtf16(std::string_view utf8, ListEncoding byteOrder);

// A sink that writes the kept lines, which arrive as UTF-8 in pieces of any
// size, to another sink in UTF-16 of the given byte order. The converted
// bytes go into store, which must outlive the target's use of them: a sink
// may take bytes by reference and write them later. Once the target holds
// none of them, store's memory is used again.
class Utf16Sink final : public LineSink
{
public:
    Utf16Sink(LineSink& target, ListEncoding byteOrder, std::deque<std::string>& store)
        : target_(target), byteOrder_(byteOrder), chunks_(store)
    {
    }
    void Append(const char* bytes, size_t size) override;

private:
    void Convert(const char* bytes, size_t size);

    LineSink& target_;
    ListEncoding byteOrder_;
    std::string pending_;             // the start of a sequence whose end has not come yet
    std::deque<std::string>& chunks_; // never grow past their reserved size
};

} // namespace lk
