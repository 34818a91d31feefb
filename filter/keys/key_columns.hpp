// The key columns as the user names them: numbers from 1, or the names of a
// header's columns, mixed as they come.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lk {

enum class ColumnListProblem
{
    None,
    Empty,     // an empty entry ("2,,3", "")
    Zero,      // column 0: columns count from 1
    NotNumber, // a name, but the list has no header
    Repeated,  // the same column twice
};

struct ColumnListCheck
{
    ColumnListProblem problem = ColumnListProblem::None;
    std::string column; // the entry at fault
};

// Whether the entries make a list of key columns, before any file is read.
ColumnListCheck CheckColumnList(const std::vector<std::string>& columns, bool header);

// An entry as a column number from 1; nothing for a name.
std::optional<uint32_t> ColumnNumber(std::string_view column);

// A header's field or a name in the list as names are matched: without
// blanks at the ends, in lower case.
std::string ColumnNameKey(std::string_view name);

} // namespace lk
