/*
 * Turns a list file's bytes into UTF-8 text with a scanned line layout, then filters that text
 * back out in the file's own encoding. PrepareListText must return Ready before FilterListText is
 * called, since filtering reads text.content and text.layout. For UTF-16 files text.content views
 * text.transcoded, so the ListText must outlive any use of its content.
 */
#include "filter/list_text.hpp"

#include <new>

namespace lk {

PrepareResult PrepareListText(std::string_view fileBytes, ListText& text,
                              const KeepGoing& keepGoing)
{
    text.encoding = DetectEncoding(fileBytes);
    if (text.encoding == ListEncoding::NotText) {
        return PrepareResult::NotText;
    }
    // Drops the byte order mark the detected encoding has, by the mark's length.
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
        // A NUL character in the transcoded text makes it NotText, the same verdict as for other
        // files holding zero bytes.
        if (text.transcoded.find('\0') != std::string::npos) {
            return PrepareResult::NotText;
        }
        text.content = text.transcoded;
    }
    text.layout = ScanLayout(text.content, keepGoing);
    // An incomplete layout scan is reported as Stopped, not as a failure.
    return text.layout.complete ? PrepareResult::Ready : PrepareResult::Stopped;
}

WalkReport FilterListText(ListText& text, const FilterOptions& options, WalkObserver& observer,
                          LineSink& sink, const WalkSettings& settings)
{
    const std::string_view mark = ByteOrderMark(text.encoding);
    // The mark goes out first so the output keeps the input's byte order mark.
    sink.Append(mark.data(), mark.size());
    if (!IsUtf16(text.encoding)) {
        return FilterLines(text.content, text.layout, options, observer, sink, settings);
    }
    // For UTF-16 lists, lines filtered as UTF-8 are converted back through Utf16Sink, using
    // text.converted as its buffer.
    Utf16Sink utf16(sink, text.encoding, text.converted);
    return FilterLines(text.content, text.layout, options, observer, utf16, settings);
}

} // namespace lk
