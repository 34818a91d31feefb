#include "app/core/first_line.hpp"

#include "filter/keys/casefold.hpp"
#include "filter/lines/encoding.hpp"

#include <fstream>
#include <string_view>

namespace lk {
namespace {

// Where the first line ends: at the first CR LF when the start holds one, else
// at the first LF, else at the first CR (a list saved with CR alone).
size_t FirstLineLength(std::string_view text)
{
    for (const std::string_view end : {"\r\n", "\n", "\r"}) {
        if (const size_t at = text.find(end); at != std::string_view::npos) {
            return at;
        }
    }
    return text.size();
}

} // namespace

std::optional<FirstLine> FirstLineOf(std::string start)
{
    const ListEncoding encoding = DetectMark(start);
    const std::string_view mark = ByteOrderMark(encoding);
    std::string_view text = std::string_view(start).substr(mark.size());
    FirstLine line;
    if (IsUtf16(encoding)) {
        std::string utf8;
        Utf16ToUtf8(text.substr(0, text.size() & ~size_t{1}), encoding, utf8);
        line.bytes = utf8.substr(0, FirstLineLength(utf8));
        return line;
    }
    if (text.find('\0') != std::string_view::npos) {
        return std::nullopt; // a workbook or a program: the run refuses it too
    }
    line.bytes = std::string(text.substr(0, FirstLineLength(text)));
    // Each line by its own bytes, as the run reads a list that is not UTF-8
    // throughout; behind a UTF-8 mark the list is UTF-8.
    line.utf8 = encoding == ListEncoding::Utf8Bom || IsValidUtf8(line.bytes);
    return line;
}

std::optional<FirstLine> ReadFirstLine(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::string start(kFirstLineLimit, '\0');
    file.read(start.data(), static_cast<std::streamsize>(start.size()));
    if (file.bad()) {
        return std::nullopt;
    }
    start.resize(static_cast<size_t>(file.gcount()));
    return FirstLineOf(std::move(start));
}

} // namespace lk
