#include "filter/keys/key_fields.hpp"

#include <cstring>

namespace lk {
namespace {

// Where the quote that closes a quoted field starting at from stands; npos
// when it never closes.
size_t ClosingQuote(std::string_view line, size_t from)
{
    for (size_t at = from + 1; at < line.size(); ++at) {
        at = line.find('"', at);
        if (at == std::string_view::npos) {
            return at;
        }
        if (at + 1 < line.size() && line[at + 1] == '"') {
            ++at; // a doubled quote
            continue;
        }
        return at;
    }
    return std::string_view::npos;
}

} // namespace

size_t QuotedFieldEnd(std::string_view line, size_t from, char separator)
{
    const size_t close = ClosingQuote(line, from);
    if (close == std::string_view::npos) {
        return line.size();
    }
    const size_t at = line.find(separator, close + 1);
    return at == std::string_view::npos ? line.size() : at;
}

std::string_view QuotedFieldValue(std::string_view field, std::string& scratch)
{
    const size_t close = ClosingQuote(field, 0);
    if (close == std::string_view::npos) {
        return field;
    }
    const std::string_view inside = field.substr(1, close - 1);
    const std::string_view after = field.substr(close + 1);
    if (inside.find('"') == std::string_view::npos && after.empty()) {
        return inside;
    }
    scratch.clear();
    for (size_t at = 0; at < inside.size(); ++at) {
        scratch += inside[at];
        if (inside[at] == '"') {
            ++at; // the second of a doubled quote
        }
    }
    scratch.append(after);
    return scratch;
}

} // namespace lk
