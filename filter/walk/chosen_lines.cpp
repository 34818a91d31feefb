/*
 * Copies a list line by line, leaving out the lines whose numbers were chosen. One index walks the
 * ascending numbers alongside the line counter, so each line is compared only with the numbers
 * that name it. Kept lines go to the sink after the byte-order mark, through a UTF-16 re-encoder
 * when the list is UTF-16.
 */
#include "filter/walk/chosen_lines.hpp"

#include "filter/removed/line_index.hpp"
#include "filter/removed/record.hpp"

#include <climits>

namespace lk {

uint64_t LinesOf(const ListText& text)
{
    // When content ends in a line end, the last piece the layout counts is empty and is not a
    // line, so it is subtracted.
    return text.layout.lineCount - (EndsWithLineEnd(text.content, text.layout.lineEnd) ? 1 : 0);
}

WalkReport RemoveChosenLines(ListText& text, const std::vector<uint64_t>& numbers,
                             const std::vector<std::string>* contents, WalkObserver& observer,
                             LineSink& out, RemovedLines* removed)
{
    WalkReport report;
    const std::string_view mark = ByteOrderMark(text.encoding);
    // The mark goes straight to out, ahead of the re-encoder, so it is written once and not
    // converted.
    out.Append(mark.data(), mark.size());
    Utf16Sink utf16(out, text.encoding, text.converted);
    LineSink& sink = IsUtf16(text.encoding) ? static_cast<LineSink&>(utf16) : out;
    const std::string_view content = text.content;
    const LineEnd lineEnd = text.layout.lineEnd;
    const std::string_view end = LineEndBytes(lineEnd);
    const uint64_t lines = LinesOf(text);
    size_t next = 0; // the next of numbers
    size_t start = 0;
    for (uint64_t i = 0; i < lines; ++i) {
        observer.OnLine(i);
        // Checked before the line is handled, so stoppedAtLine is the first line not yet written.
        if ((i & 31) == 0 && !observer.OnCheckpoint(i, report.entryCount, report.duplicateCount)) {
            report.result = WalkResult::Stopped;
            report.stoppedAtLine = i;
            return report;
        }
        const size_t following = NextLineStart(content, start, lineEnd);
        // stop leaves out the line end; a last line without one runs to the content's end.
        const size_t stop =
            following == std::string_view::npos ? content.size() : following - end.size();
        // numbers count from 1 and i from 0.
        if (next < numbers.size() && numbers[next] == i + 1) {
            // Consumes every entry for this number, checking each against the line when contents
            // are given.
            for (; next < numbers.size() && numbers[next] == i + 1; ++next) {
                if (contents != nullptr &&
                    (*contents)[next] != content.substr(start, stop - start)) {
                    report.result = WalkResult::LineChanged;
                    report.stoppedAtLine = i;
                    return report;
                }
            }
            if (removed != nullptr) {
                removed->Add(i + 1, RemovedLines::kEmpty);
            }
            // Checked before the increment, so the count never passes INT32_MAX.
            if (report.duplicateCount == INT32_MAX) {
                report.result = WalkResult::CountOverflow;
                report.stoppedAtLine = i;
                return report;
            }
            ++report.duplicateCount;
        } else {
            // Empty lines are kept and written but not counted as entries.
            if (stop > start) {
                if (report.entryCount == INT32_MAX) {
                    report.result = WalkResult::CountOverflow;
                    report.stoppedAtLine = i;
                    return report;
                }
                ++report.entryCount;
            }
            sink.Append(content.data() + start, stop - start);
            sink.Append(end.data(), end.size());
        }
        start = following == std::string_view::npos ? content.size() : following;
    }
    return report;
}

} // namespace lk
