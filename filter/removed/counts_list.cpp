/*
 * Writes the key-count list: first the raw mark, then the heading and one "count;line;" line per
 * key. These go through a sink that turns them back into UTF-16 for a UTF-16 list. SaveKeyCounts
 * hands this writer to SaveListFile for the target file.
 */
#include "filter/removed/counts_list.hpp"

#include "filter/lines/encoding.hpp"
#include "filter/removed/line_index.hpp"
#include "filter/removed/target_file.hpp"
#include "filter/removed/text_store.hpp"

#include <cerrno>
#include <deque>

namespace lk {

FileError WriteKeyCounts(const ListText& text, LineEnd lineEnd, const std::vector<KeyCount>& counts,
                         LineSink& out, const std::function<FileError()>& finish)
{
    const std::string_view content = text.content;
    const std::string_view end = LineEndBytes(lineEnd);

    const std::string_view mark = ByteOrderMark(text.encoding);
    // The mark goes to out directly, since it already is in the list's encoding and must not pass
    // the UTF-16 conversion.
    out.Append(mark.data(), mark.size());
    // As for the removed lines: a UTF-16 list gets its lines back in UTF-16.
    std::deque<std::string> converted;
    Utf16Sink utf16(out, text.encoding, converted);
    LineSink& sink = IsUtf16(text.encoding) ? static_cast<LineSink&>(utf16) : out;
    TextStore texts;
    sink.Append(kCountsHeader.data(), kCountsHeader.size());
    sink.Append(end.data(), end.size());
    for (const KeyCount& key : counts) {
        // A first line beyond the content means text cannot hold that key's line; the call returns
        // then without calling finish.
        if (key.firstStart >= content.size()) {
            return {ESTALE};
        }
        const std::string prefix = std::to_string(key.count) + ";" + std::to_string(key.line) + ";";
        // The prefix goes through texts because the local string dies with the iteration, while
        // the sink may still refer to its bytes until finish.
        sink.Append(texts.Add(prefix), prefix.size());
        // The line with its own line end; the last one gets the list's.
        const size_t start = key.firstStart;
        const size_t next = NextLineStart(content, start, lineEnd);
        if (next != std::string_view::npos) {
            sink.Append(content.data() + start, next - start);
        } else {
            sink.Append(content.data() + start, content.size() - start);
            sink.Append(end.data(), end.size());
        }
    }
    // finish runs while texts and converted are still alive, so every byte handed to the sink is
    // still there.
    return finish();
}

FileError SaveKeyCounts(const FilteredSource& source, LineEnd lineEnd,
                        const std::vector<KeyCount>& counts, const std::string& target,
                        std::optional<RemovedListAccess> access)
{
    return SaveListFile(
        LookAtTarget(target), source,
        [&](LineSink& sink, const std::function<FileError()>& finish) {
            return WriteKeyCounts(source.text, lineEnd, counts, sink, finish);
        },
        access);
}

} // namespace lk
