/*
 * Reads the first line of a list and splits it at the separator byte, decoding each field as UTF-8
 * or Windows-1252. It then maps between column positions and the key-column strings the run takes.
 * KeyColumn and IndexOf answer each other: a header name is used only when NamesOneColumn finds it
 * unique, otherwise the number from 1 is used.
 */
#include "app/list_columns.hpp"

#include "app/core/first_line.hpp"
#include "filter/keys/key_fields.hpp"

#include <QStringDecoder>

#include <algorithm>

namespace lk::gui {
namespace {

// An example value is a glimpse, not the field: a long one is cut.
constexpr qsizetype kExampleLength = 24;

QString Decoded(const std::string& bytes, bool utf8)
{
    if (utf8) {
        return QString::fromStdString(bytes);
    }
    // If this Qt build lacks the windows-1252 codec, Latin-1 is used instead; the two differ only
    // in the bytes 0x80 to 0x9F.
    QStringDecoder windows1252("windows-1252");
    return windows1252.isValid() ? windows1252.decode(QByteArrayView(bytes))
                                 : QString::fromLatin1(bytes);
}

bool SameName(const QString& a, const QString& b)
{
    // For example, " Name " and "name" count as the same name.
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

} // namespace

bool IsColumnNumber(const std::string& text)
{
    // An empty string is no number, and so are "+3" and " 3", which are then treated as names.
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<ListColumns> ListColumns::Read(const std::string& path, int32_t separatorCode)
{
    const std::optional<FirstLine> line = ReadFirstLine(path);
    if (!line) {
        return std::nullopt;
    }
    // The separators are ASCII, so the bytes split as the decoded text would.
    std::vector<QString> fields;
    for (const std::string& field : SplitFields(line->bytes, static_cast<char>(separatorCode))) {
        fields.push_back(Decoded(field, line->utf8));
    }
    return ListColumns(std::move(fields));
}

QString ListColumns::Label(size_t index, bool header) const
{
    const QString& field = fields_.at(index);
    const QString number = QStringLiteral("Spalte %1").arg(index + 1);
    if (header) {
        return field.trimmed().isEmpty() ? number : field;
    }
    QString example = field.simplified();
    // A 30-character value becomes its first 23 characters plus "…", 24 in all.
    if (example.size() > kExampleLength) {
        example = example.left(kExampleLength - 1) + QStringLiteral("…");
    }
    return number + QStringLiteral(" („%1“)").arg(example);
}

bool ListColumns::NamesOneColumn(const QString& name) const
{
    // An all-digit header is refused so it cannot clash with a column number. A name found twice,
    // ignoring case and blanks, names neither column.
    return !name.trimmed().isEmpty() && !IsColumnNumber(name.trimmed().toStdString()) &&
           std::count_if(fields_.begin(), fields_.end(),
                         [&name](const QString& field) { return SameName(field, name); }) == 1;
}

std::string ListColumns::KeyColumn(size_t index, bool header) const
{
    const QString& name = fields_.at(index);
    if (header && NamesOneColumn(name)) {
        return name.trimmed().toStdString();
    }
    return std::to_string(index + 1);
}

std::optional<size_t> ListColumns::IndexOf(const std::string& keyColumn, bool header) const
{
    if (IsColumnNumber(keyColumn)) {
        size_t number = 0;
        // The loop stops as soon as the number passes the field count, so a long digit string
        // cannot overflow. With 8 fields, "007" gives index 6, while "0" and "9" give nothing.
        for (const char digit : keyColumn) {
            number = number * 10 + static_cast<size_t>(digit - '0');
            if (number > fields_.size()) {
                return std::nullopt;
            }
        }
        return number >= 1 ? std::optional(number - 1) : std::nullopt;
    }
    // Without a header, only numbers can name a column.
    if (!header) {
        return std::nullopt;
    }
    const QString name = QString::fromStdString(keyColumn);
    for (size_t index = 0; index < fields_.size(); ++index) {
        // The uniqueness check makes a duplicated header name give nothing rather than its first
        // match.
        if (SameName(fields_[index], name) && NamesOneColumn(fields_[index])) {
            return index;
        }
    }
    return std::nullopt;
}

} // namespace lk::gui
