/*
 * Gets a list's bytes ready for the walk and writes the kept lines back out. PrepareListText sets
 * the encoding from DetectMark and refuses non-UTF-16 bytes that show a NUL early. It then drops
 * the mark, turns UTF-16 into UTF-8 held in text.transcoded, and scans the layout. FilterListText
 * writes the mark first, then filters content straight into the sink, or for UTF-16 through a
 * Utf16Sink.
 */
#include "filter/walk/list_text.hpp"
#include "filter/walk/scan_layout.hpp"

#include <cstring>
#include <new>

namespace lk {

PrepareResult PrepareListText(std::string_view fileBytes, ListText& text,
                              const KeepGoing& keepGoing)
{
    text.encoding = DetectMark(fileBytes);
    // Most files that are no text show a NUL byte at once; the others are
    // found out on the way through (FileLayout::holdsNul).
    const std::string_view head = fileBytes.substr(0, size_t{64} << 10);
    // UTF-16 text has NUL bytes in ordinary characters, so this quick check applies only to the
    // other encodings.
    if (!IsUtf16(text.encoding) && !head.empty() &&
        std::memchr(head.data(), '\0', head.size()) != nullptr) {
        text.encoding = ListEncoding::NotText;
        return PrepareResult::NotText;
    }
    text.content = fileBytes.substr(ByteOrderMark(text.encoding).size());
    if (IsUtf16(text.encoding)) {
        try {
            text.transcoded.clear();
            if (!Utf16ToUtf8(text.content, text.encoding, text.transcoded, keepGoing)) {
                return PrepareResult::Stopped;
            }
        } catch (const std::bad_alloc&) {
            return PrepareResult::OutOfMemory;
        }
        // content is pointed at transcoded only once it is filled, since growing the string can
        // move its buffer.
        text.content = text.transcoded;
    }
    // A NUL byte, in UTF-16 a NUL character, makes it no text list.
    text.layout = ScanLayout(text.content, keepGoing);
    if (!text.layout.complete) {
        return PrepareResult::Stopped;
    }
    if (text.layout.holdsNul) {
        text.encoding = ListEncoding::NotText;
        return PrepareResult::NotText;
    }
    return PrepareResult::Ready;
}

WalkReport FilterListText(ListText& text, const FilterOptions& options, WalkObserver& observer,
                          LineSink& sink, const WalkSettings& settings)
{
    const std::string_view mark = ByteOrderMark(text.encoding);
    sink.Append(mark.data(), mark.size());
    if (!IsUtf16(text.encoding)) {
        return FilterLines(text.content, text.layout, options, observer, sink, settings);
    }
    Utf16Sink utf16(sink, text.encoding, text.converted);
    return FilterLines(text.content, text.layout, options, observer, utf16, settings);
}

} // namespace lk
