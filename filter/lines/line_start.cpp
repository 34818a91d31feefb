/*
 * Shows the start of one line for a message. LineStart cuts line index out of the content at the
 * layout's line end and checks whether that line is valid UTF-8; LineStartOf turns its first
 * characters into UTF-8 text.
 */
#include "filter/lines/line_start.hpp"

#include "filter/lines/utf8_valid.hpp"

namespace lk {
namespace {

std::string_view LineAt(std::string_view content, const FileLayout& layout, uint64_t index)
{
    if (layout.lineEnd == LineEnd::None) {
        return index == 0 ? content : std::string_view();
    }
    const std::string_view end = LineEndBytes(layout.lineEnd);
    size_t start = 0;
    // Steps over index line ends from the start; a list with fewer lines gives an empty view.
    for (uint64_t i = 0; i < index; ++i) {
        const size_t found = content.find(end, start);
        if (found == std::string_view::npos) {
            return {};
        }
        start = found + end.size();
    }
    const size_t found = content.find(end, start);
    return content.substr(start, found == std::string_view::npos ? found : found - start);
}

} // namespace

std::string LineStart(std::string_view content, const FileLayout& layout, uint64_t index)
{
    const std::string_view line = LineAt(content, layout, index);
    return LineStartOf(line, IsValidUtf8(line));
}

std::string LineStartOf(std::string_view line, bool utf8)
{
    std::string shown;
    size_t characters = 0;
    size_t at = 0;
    for (; at < line.size() && characters < kLineStartLength; ++characters) {
        const auto byte = static_cast<unsigned char>(line[at]);
        if (byte < 0x20 || byte == 0x7F) {
            shown += ' ';
            ++at;
        } else if (byte < 0x80) {
            shown += static_cast<char>(byte);
            ++at;
        } else if (!utf8) {
            // A byte read as Latin-1 becomes its own code point in two UTF-8 bytes: 0xE9 gives
            // 0xC3 0xA9.
            shown += static_cast<char>(0xC0 | (byte >> 6));
            shown += static_cast<char>(0x80 | (byte & 0x3F));
            ++at;
        } else {
            // The whole line was checked as UTF-8, so the lead byte gives the sequence length and
            // its continuation bytes are there.
            const size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
            shown.append(line.substr(at, length));
            at += length;
        }
    }
    if (at < line.size()) {
        shown += "…";
    }
    return shown;
}

} // namespace lk
