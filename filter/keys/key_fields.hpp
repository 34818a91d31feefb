// How a line of a multi-column list falls into fields, as spreadsheets
// export them: a field that begins with a double quote runs to its closing
// quote, so that a separator inside it parts nothing.
#pragma once

#include "filter/keys/sixteen_bytes.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lk {

// FieldEnd and FieldValue of a field that begins with a quote.
size_t QuotedFieldEnd(std::string_view line, size_t from, char separator);
std::string_view QuotedFieldValue(std::string_view field, std::string& scratch);

// Where the field that starts at from ends: at the next separator after a
// closing quote, or at the line's end. A quote that never closes takes the
// rest of the line. With the quote itself as separator, quotes are plain.
// Inlined: most fields are short and unquoted, a search of a few bytes.
inline size_t FieldEnd(std::string_view line, size_t from, char separator)
{
    if (from < line.size() && line[from] == '"' && separator != '"') {
        return QuotedFieldEnd(line, from, separator);
    }
#if defined(__SSE2__)
    return FindByte(line.data(), from, line.size(), separator);
#else
    const size_t at = line.find(separator, from);
    return at == std::string_view::npos ? line.size() : at;
#endif
}

// The value of field (the bytes from its start to its end): a quoted field
// gives the text inside the quotes with "" made ", and whatever stands after
// the closing quote; an unclosed quote and any other field give their bytes.
// Returns a view into field or into scratch.
inline std::string_view FieldValue(std::string_view field, char separator, std::string& scratch)
{
    if (field.empty() || field[0] != '"' || separator == '"') {
        return field;
    }
    return QuotedFieldValue(field, scratch);
}

// Calls take(index, value) for the fields of line from the first on, while
// it returns true; returns how many fields it handed out.
template <typename Take>
size_t ForEachField(std::string_view line, char separator, std::string& scratch, Take&& take)
{
    size_t index = 0;
    for (size_t from = 0;; ++index) {
        const size_t end = FieldEnd(line, from, separator);
        if (!take(index, FieldValue(line.substr(from, end - from), separator, scratch))) {
            return index + 1;
        }
        if (end == line.size()) {
            return index + 1;
        }
        from = end + 1;
    }
}

// The values of all of line's fields, one string each: for a look at a
// list's columns, where a run would take ForEachField.
inline std::vector<std::string> SplitFields(std::string_view line, char separator)
{
    std::vector<std::string> fields;
    std::string scratch;
    ForEachField(line, separator, scratch, [&](size_t, std::string_view value) {
        fields.emplace_back(value);
        return true;
    });
    return fields;
}

} // namespace lk
