// The columns of the chosen list as the rules dialog offers them: read from
// its first line, named by the header or by number and an example value, and
// turned into the key columns the run is given.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lk::gui {

class ListColumns
{
public:
    ListColumns() = default;
    // The fields of the first line, decoded (see FirstLine).
    explicit ListColumns(std::vector<QString> fields) : fields_(std::move(fields)) {}

    // The columns of the list at path, split at the separator; nothing when
    // the list cannot be read.
    static std::optional<ListColumns> Read(const std::string& path, int32_t separatorCode);

    size_t Count() const { return fields_.size(); }

    // "Name" with a header, "Spalte 1 („Anna“)" without one; a header
    // field without a name is "Spalte 3".
    QString Label(size_t index, bool header) const;

    // What the run is told for the column at index (from 0): with a header
    // its name, when the name stands for this column alone; else its number
    // from 1. A header name that is empty, a number or given twice cannot
    // name a column, so such a column goes by its number.
    std::string KeyColumn(size_t index, bool header) const;

    // The column that a key column as the user named it stands for: a
    // number from 1, or with a header a name, matched ignoring case and
    // blanks at both ends. Nothing when the list has no such column.
    std::optional<size_t> IndexOf(const std::string& keyColumn, bool header) const;

private:
    bool NamesOneColumn(const QString& name) const;

    std::vector<QString> fields_;
};

// Whether text is a column number as the user writes it: digits only.
bool IsColumnNumber(const std::string& text);

} // namespace lk::gui
