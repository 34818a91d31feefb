/*
 * Checks and reads the user's key-column entries. ColumnNameKey folds an entry's case (UTF-8 when
 * it is valid, else Windows-1252) and passes it through AppendSqueezedBlanks; ColumnNumber reads
 * that result as one whole decimal number; CheckColumnList applies both to each entry in turn and
 * reports the first one at fault.
 */
#include "filter/keys/key_columns.hpp"

#include "filter/keys/blanks.hpp"
#include "filter/keys/casefold.hpp"
#include "filter/keys/spellings.hpp"

#include <algorithm>
#include <charconv>

namespace lk {

std::optional<uint32_t> ColumnNumber(std::string_view column)
{
    const std::string trimmed = ColumnNameKey(column);
    uint32_t number = 0;
    const char* end = trimmed.data() + trimmed.size();
    const auto [stop, error] = std::from_chars(trimmed.data(), end, number);
    // Any text left after the digits, such as "2a", makes the entry a name.
    if (trimmed.empty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return number;
}

std::string ColumnNameKey(std::string_view name)
{
    std::string lower;
    FoldCase(name, IsValidUtf8(name) ? CaseMapping::Utf8 : CaseMapping::Windows1252, lower);
    std::string out;
    AppendSqueezedBlanks(CodePointsOf(lower), out);
    return out;
}

ColumnListCheck CheckColumnList(const std::vector<std::string>& columns, bool header)
{
    std::vector<std::string> seen;
    if (columns.empty()) {
        return {ColumnListProblem::Empty, {}};
    }
    for (const std::string& column : columns) {
        const std::string key = ColumnNameKey(column);
        if (key.empty()) {
            return {ColumnListProblem::Empty, column};
        }
        // The entry is parsed twice, once here and once as key above; a zero wins over every later
        // rule.
        const std::optional<uint32_t> number = ColumnNumber(column);
        if (number && *number == 0) {
            return {ColumnListProblem::Zero, column};
        }
        if (!number && !header) {
            return {ColumnListProblem::NotNumber, column};
        }
        // A number counts by its value: "02" is column 2.
        const std::string same = number ? "\x01" + std::to_string(*number) : key;
        if (std::find(seen.begin(), seen.end(), same) != seen.end()) {
            return {ColumnListProblem::Repeated, column};
        }
        seen.push_back(same);
    }
    return {};
}

} // namespace lk
