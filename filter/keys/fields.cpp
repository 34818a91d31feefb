#include "filter/keys/fields.hpp"

namespace lk {
namespace {

// Reads the quoted field that starts at line[at] into value; returns where
// the text after its closing quote starts, or npos when no quote closes it.
size_t ReadQuoted(std::string_view line, size_t at, std::string& value)
{
    for (size_t i = at + 1; i < line.size(); ++i) {
        if (line[i] != '"') {
            value += line[i];
        } else if (i + 1 < line.size() && line[i + 1] == '"') {
            value += '"';
            ++i;
        } else {
            return i + 1;
        }
    }
    return std::string_view::npos;
}

} // namespace

std::vector<std::string> SplitFields(std::string_view line, char separator)
{
    std::vector<std::string> fields;
    size_t at = 0;
    for (;;) {
        std::string value;
        if (separator != '"' && at < line.size() && line[at] == '"') {
            const size_t after = ReadQuoted(line, at, value);
            if (after == std::string_view::npos) {
                fields.emplace_back(line.substr(at));
                return fields;
            }
            at = after;
        }
        const size_t end = line.find(separator, at);
        value.append(
            line.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        fields.push_back(std::move(value));
        if (end == std::string_view::npos) {
            return fields;
        }
        at = end + 1;
    }
}

} // namespace lk
