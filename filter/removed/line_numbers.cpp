/*
 * Reads a file of chosen line numbers. It drops a byte-order mark, turns UTF-16 into UTF-8, finds
 * the line end with ScanLayout, and lets the first non-blank line decide the shape. A bare number
 * there means one number per line. Otherwise that line is a heading split by Records, which reads
 * quoted, separated records; the "zeile" column gives the numbers and an optional "inhalt" column
 * the contents. Each number passes through take, which stops at the first bad or zero value with a
 * Problem. The collected pairs are then sorted and made unique.
 */
#include "filter/removed/line_numbers.hpp"

#include "filter/lines/encoding.hpp"
#include "filter/lines/line_start.hpp"
#include "filter/lines/utf8_valid.hpp"
#include "filter/walk/scan_layout.hpp"

#include <algorithm>
#include <charconv>
#include <optional>
#include <utility>

namespace lk {
namespace {

// Strips spaces, tabs, CR, LF and both kinds of quote from either end, so " \"12\"\r" becomes 12.
std::string_view Trimmed(std::string_view field)
{
    const auto blank = [](char c) {
        return c == ' ' || c == '"' || c == '\'' || c == '\t' || c == '\r' || c == '\n';
    };
    while (!field.empty() && blank(field.front())) {
        field.remove_prefix(1);
    }
    while (!field.empty() && blank(field.back())) {
        field.remove_suffix(1);
    }
    return field;
}

// A column's name, in any case, blanks and quotes around it.
bool Names(std::string_view field, std::string_view name)
{
    field = Trimmed(field);
    // Only the field's characters are folded by setting bit 0x20, so name must be given in lower
    // case; "ZEILE" and "Zeile" both match "zeile".
    return std::equal(field.begin(), field.end(), name.begin(), name.end(),
                      [](char a, char b) { return (a | 0x20) == b; });
}

// Digits alone, small enough to count with; blanks and quotes around them
// are no part of it.
std::optional<uint64_t> NumberIn(std::string_view field)
{
    field = Trimmed(field);
    uint64_t number = 0;
    // from_chars takes no sign or blanks, and end must reach the field's end, so "12x" and "1,2"
    // fail; a value too large for uint64_t sets an error and fails too.
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), number);
    if (field.empty() || error != std::errc() || end != field.data() + field.size()) {
        return std::nullopt;
    }
    return number;
}

// Text of the file for a message: its start, readable whatever the bytes.
std::string Shown(std::string_view text)
{
    text = Trimmed(text);
    return LineStartOf(text, IsValidUtf8(text));
}

struct Field
{
    std::string text; // without the quotes around it, a doubled quote as one
    size_t from = 0;  // where it begins in the file, quote and all
};

struct Record
{
    std::vector<Field> fields;
    size_t from = 0;
    size_t to = 0;      // before its line end
    uint64_t line = 0;  // of the file, from 1, where it begins
    bool closed = true; // false: a quote runs to the end of the file
};

// The records of a list with fields at separator (none: '\0'), from a place
// on: a field that begins with a quote runs to the closing quote, line ends
// and all.
class Records
{
public:
    Records(std::string_view text, std::string_view lineEnd, char separator, size_t from,
            uint64_t line)
        : text_(text), end_(lineEnd), separator_(separator), at_(from), line_(line)
    {
    }

    // A quote that is not closed by the end of the file was none: the record
    // is read again up to its line end, its quotes as they stand.
    bool Next(Record& record)
    {
        const size_t at = at_;
        const uint64_t line = line_;
        if (!Next(record, true)) {
            return false;
        }
        if (!record.closed) {
            at_ = at;
            line_ = line;
            Next(record, false);
        }
        return true;
    }

private:
    // Records each record's first line, and counts line ends inside quotes in line_, so the next
    // record's line number stays right.
    bool Next(Record& record, bool quotes)
    {
        if (at_ >= text_.size()) {
            return false;
        }
        record = {};
        record.from = at_;
        record.line = line_;
        Field field{{}, at_};
        bool fieldStart = true;
        bool quoted = false;
        size_t i = at_;
        for (;;) {
            if (i >= text_.size()) {
                record.closed = !quoted;
                record.to = text_.size();
                at_ = text_.size();
                break;
            }
            // With an empty end_ no line end ever matches, and the record runs to the end of the
            // text; the heading is read that way.
            const bool lineEnd = !end_.empty() && text_.compare(i, end_.size(), end_) == 0;
            if (quoted) {
                if (text_[i] == '"') {
                    // Inside quotes a doubled quote stands for one, so "a""b" yields a"b; a single
                    // quote closes the field's quoted part.
                    if (i + 1 < text_.size() && text_[i + 1] == '"') {
                        field.text += '"';
                        i += 2;
                    } else {
                        quoted = false;
                        ++i;
                    }
                    continue;
                }
                if (lineEnd) {
                    ++line_;
                    field.text += end_;
                    i += end_.size();
                    continue;
                }
                field.text += text_[i++];
                continue;
            }
            if (lineEnd) {
                record.to = i;
                at_ = i + end_.size();
                ++line_;
                break;
            }
            // A separator closes the field even after a closing quote; the next field's from
            // points just past the separator.
            if (separator_ != '\0' && text_[i] == separator_) {
                record.fields.push_back(std::move(field));
                field = {{}, ++i};
                fieldStart = true;
                continue;
            }
            // A quote opens a quoted part only at a field's start; one further in, or any quote on
            // the second pass, is kept as text.
            if (quotes && fieldStart && text_[i] == '"') {
                quoted = true;
            } else {
                field.text += text_[i];
            }
            fieldStart = false;
            ++i;
        }
        // The last field is pushed at the record's end, so every record has at least one field,
        // possibly empty.
        record.fields.push_back(std::move(field));
        return true;
    }

    std::string_view text_;
    std::string_view end_;
    char separator_;
    size_t at_;
    uint64_t line_;
};

LineNumbers Problem(LineNumbersProblem problem, uint64_t line, std::string text = {})
{
    LineNumbers result;
    result.problem = problem;
    result.line = line;
    result.text = std::move(text);
    return result;
}

} // namespace

LineNumbers ReadLineNumbers(std::string_view bytes)
{
    const ListEncoding encoding = DetectMark(bytes);
    // The text is copied without its byte-order mark; UTF-16 then replaces it with its UTF-8 form,
    // which every view below points into.
    std::string text(bytes.substr(ByteOrderMark(encoding).size()));
    if (IsUtf16(encoding)) {
        std::string utf8;
        Utf16ToUtf8(text, encoding, utf8);
        text = std::move(utf8);
    }
    const LineEnd lineEnd = ScanLayout(text).lineEnd;
    // Without a line end, end stays empty and the whole text is one line, since each find is
    // skipped and stop is npos.
    const std::string_view end = lineEnd == LineEnd::None ? "" : LineEndBytes(lineEnd);
    const std::string_view all = text;
    // The first line that holds anything tells the file's shape.
    size_t from = 0;
    // line counts the skipped blank lines so that problems are reported at the file's own line
    // numbers.
    uint64_t line = 1;
    std::string_view first;
    for (;;) {
        const size_t stop = end.empty() ? std::string_view::npos : all.find(end, from);
        first = all.substr(from, stop - from);
        if (!Trimmed(first).empty() || stop == std::string_view::npos) {
            break;
        }
        from = stop + end.size();
        ++line;
    }
    if (Trimmed(first).empty()) {
        return Problem(LineNumbersProblem::Empty, 0);
    }
    std::vector<std::pair<uint64_t, std::string>> chosen;
    const auto take = [&chosen](std::string_view field, uint64_t at,
                                std::string_view content) -> std::optional<LineNumbers> {
        const std::optional<uint64_t> number = NumberIn(field);
        if (!number) {
            return Problem(LineNumbersProblem::NotANumber, at, Shown(field));
        }
        if (*number == 0) {
            return Problem(LineNumbersProblem::Zero, at);
        }
        chosen.emplace_back(*number, content);
        return std::nullopt;
    };
    bool contents = false;
    // from and line still mark the first line, so this loop reads it again. Blank lines are
    // skipped, and any other line must be digits alone.
    if (NumberIn(first)) {
        // A bare number on every line, nothing beside it.
        for (;;) {
            const size_t stop = end.empty() ? std::string_view::npos : all.find(end, from);
            const std::string_view numberLine = all.substr(from, stop - from);
            if (!Trimmed(numberLine).empty()) {
                if (std::optional<LineNumbers> wrong = take(numberLine, line, {})) {
                    return std::move(*wrong);
                }
            }
            if (stop == std::string_view::npos) {
                break;
            }
            from = stop + end.size();
            ++line;
        }
    } else {
        const size_t at = first.find_first_of(";,\t");
        // The first of ';', ',' or a tab in the heading separates fields. For example,
        // "Zeile;Inhalt" gives ';'. None gives '\0', and each record is then one field.
        const char separator = at == std::string_view::npos ? '\0' : first[at];
        Record heading;
        Records(first, {}, separator, 0, line).Next(heading);
        size_t column = heading.fields.size();
        size_t contentColumn = heading.fields.size();
        // Walks backwards so that the leftmost column with each name wins; a column index equal to
        // the field count means none was found.
        for (size_t i = heading.fields.size(); i-- > 0;) {
            if (Names(heading.fields[i].text, "zeile")) {
                column = i;
            } else if (Names(heading.fields[i].text, "inhalt")) {
                contentColumn = i;
            }
        }
        if (column == heading.fields.size()) {
            return Problem(LineNumbersProblem::NoHeading, line, Shown(first));
        }
        contents = contentColumn < heading.fields.size();
        // For example, under "Zeile;Inhalt" the record "3;a;b" splits into 3, a and b, yet its
        // content is the raw "a;b" from the Inhalt field to the record's end.
        const bool rawContent = contentColumn + 1 == heading.fields.size();
        // Starts after the heading's line end; if the heading was the text's last line, this lies
        // past the end and no record is read.
        Records records(all, end, separator, from + first.size() + end.size(), line + 1);
        Record record;
        while (records.Next(record)) {
            const std::string_view raw = all.substr(record.from, record.to - record.from);
            if (Trimmed(raw).empty()) {
                continue;
            }
            const std::vector<Field>& fields = record.fields;
            // A record without the number column, or with it blank, is reported with its raw text.
            if (column >= fields.size() || Trimmed(fields[column].text).empty()) {
                return Problem(LineNumbersProblem::NotANumber, record.line, Shown(raw));
            }
            std::string_view content;
            if (contents && contentColumn < fields.size()) {
                content = rawContent ? all.substr(fields[contentColumn].from,
                                                  record.to - fields[contentColumn].from)
                                     : std::string_view(fields[contentColumn].text);
            }
            if (std::optional<LineNumbers> wrong =
                    take(fields[column].text, record.line, content)) {
                return std::move(*wrong);
            }
        }
    }
    std::sort(chosen.begin(), chosen.end());
    // Sorting by number, then content, lets unique drop only exact pairs. Without an Inhalt column
    // all contents are empty, so each number stays once; with one, each number stays once per
    // different content.
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    LineNumbers result;
    // Reached when a heading has no records under it.
    if (chosen.empty()) {
        result.problem = LineNumbersProblem::Empty;
        return result;
    }
    for (auto& [number, content] : chosen) {
        result.numbers.push_back(number);
        if (contents) {
            result.contents.push_back(std::move(content));
        }
    }
    return result;
}

} // namespace lk
