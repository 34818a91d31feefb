// The fields of one line of a multi-column list. Spreadsheet exports put a
// field that holds the separator (or a quote) in double quotes, so a field is
// read as such an export wrote it, not cut at every separator.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lk {

// The values of line's fields, cut at separator: a line without it is one
// field, an empty line one empty field. A field that begins with '"' runs to
// its closing quote ("" inside stands for one quote) and on to the next
// separator; its value is the text inside the quotes, followed by whatever
// stands between the closing quote and the separator. A quote that never
// closes runs to the line end, and the value is the rest of the line as it
// stands, the opening quote included. With '"' as the separator nothing is
// quoted.
std::vector<std::string> SplitFields(std::string_view line, char separator);

} // namespace lk
