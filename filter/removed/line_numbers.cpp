#include "filter/removed/line_numbers.hpp"

#include "filter/lines/encoding.hpp"

#include <algorithm>
#include <charconv>

namespace lk {
namespace {

// The fields of a line: at ';', ',' and tab.
std::vector<std::string_view> FieldsOf(std::string_view line)
{
    std::vector<std::string_view> fields;
    size_t from = 0;
    for (;;) {
        const size_t end = line.find_first_of(";,\t", from);
        fields.push_back(line.substr(from, end - from));
        if (end == std::string_view::npos) {
            return fields;
        }
        from = end + 1;
    }
}

std::string_view Trimmed(std::string_view field)
{
    const auto blank = [](char c) { return c == ' ' || c == '"' || c == '\'' || c == '\t'; };
    while (!field.empty() && blank(field.front())) {
        field.remove_prefix(1);
    }
    while (!field.empty() && blank(field.back())) {
        field.remove_suffix(1);
    }
    return field;
}

bool IsColumnZeile(std::string_view field)
{
    field = Trimmed(field);
    if (field.size() != 5) {
        return false;
    }
    static constexpr std::string_view kName = "zeile";
    for (size_t i = 0; i < 5; ++i) {
        if ((field[i] | 0x20) != kName[i]) {
            return false;
        }
    }
    return true;
}

} // namespace

LineNumbers ReadLineNumbers(std::string_view bytes)
{
    LineNumbers result;
    const ListEncoding encoding = DetectMark(bytes);
    std::string text(bytes.substr(ByteOrderMark(encoding).size()));
    if (IsUtf16(encoding)) {
        std::string utf8;
        Utf16ToUtf8(text, encoding, utf8);
        text = std::move(utf8);
    }
    // Lines at CR LF, LF or CR alike: a file saved by any spreadsheet.
    std::vector<std::string_view> lines;
    for (size_t from = 0; from <= text.size();) {
        const size_t end = text.find_first_of("\r\n", from);
        lines.push_back(std::string_view(text).substr(from, end - from));
        if (end == std::string::npos) {
            break;
        }
        from = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    size_t column = 0;
    size_t first = 0;
    while (first < lines.size() && Trimmed(lines[first]).empty()) {
        ++first;
    }
    if (first < lines.size()) {
        const std::vector<std::string_view> heading = FieldsOf(lines[first]);
        const auto at = std::find_if(heading.begin(), heading.end(), IsColumnZeile);
        if (at != heading.end()) {
            column = static_cast<size_t>(at - heading.begin());
            ++first;
        }
    }
    for (size_t i = first; i < lines.size(); ++i) {
        if (Trimmed(lines[i]).empty()) {
            continue;
        }
        const std::vector<std::string_view> fields = FieldsOf(lines[i]);
        const std::string_view field = column < fields.size() ? Trimmed(fields[column]) : "";
        uint64_t number = 0;
        const auto [end, error] =
            std::from_chars(field.data(), field.data() + field.size(), number);
        if (field.empty() || error != std::errc() || end != field.data() + field.size()) {
            result.problem = LineNumbersProblem::NotANumber;
            result.line = i + 1;
            result.text = std::string(field.empty() ? Trimmed(lines[i]).substr(0, 40) : field);
            return result;
        }
        if (number == 0) {
            result.problem = LineNumbersProblem::Zero;
            result.line = i + 1;
            return result;
        }
        result.numbers.push_back(number);
    }
    std::sort(result.numbers.begin(), result.numbers.end());
    result.numbers.erase(std::unique(result.numbers.begin(), result.numbers.end()),
                         result.numbers.end());
    if (result.numbers.empty()) {
        result.problem = LineNumbersProblem::Empty;
    }
    return result;
}

} // namespace lk
