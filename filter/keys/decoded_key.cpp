#include "filter/keys/decoded_key.hpp"

#include "filter/keys/blanks.hpp"
#include "filter/keys/casefold.hpp"
#include "filter/keys/first_column.hpp"
#include "filter/keys/key_columns.hpp"
#include "filter/keys/key_fields.hpp"
#include "filter/lines/windows1252.hpp"

#include <algorithm>
#include <functional>

namespace lk {
namespace {

// Ends each chosen value in a key: no decoded text holds this byte, so
// values cannot run into each other ("a;bc" and "ab;c" differ).
constexpr char kValueEnd = '\xFF';

// Writes a key's values through a pointer into out, which it sizes once for
// the line: the form of text of ASCII and Latin-1 is never longer than the
// text. A value of other text goes the long way and sizes it again. The
// destructor leaves out as long as the key.
class KeyWriter
{
public:
    KeyWriter(const KeyValueForm& form, std::string& out, size_t bound)
        : form_(form), out_(out), bound_(bound + KeyValueForm::kSlack)
    {
        out_.resize(out_.size() + bound_);
        at_ = out_.size() - bound_;
    }
    KeyWriter(const KeyWriter&) = delete;
    KeyWriter& operator=(const KeyWriter&) = delete;
    ~KeyWriter() { out_.resize(at_); }

    void Value(std::string_view value)
    {
        if (const char* end = form_.WriteLatin1(value, out_.data() + at_)) {
            at_ = static_cast<size_t>(end - out_.data());
            return;
        }
        out_.resize(at_);
        form_.Append(value, out_);
        at_ = out_.size();
        out_.resize(at_ + bound_);
    }
    void End() { out_[at_++] = kValueEnd; }

private:
    const KeyValueForm& form_;
    std::string& out_;
    size_t bound_; // room for the rest of the key, whatever is written
    size_t at_;
};

} // namespace

DecodedKeys::DecodedKeys(const FilterOptions& options)
    : form_({!options.caseSensitive, options.ignoreBlanks, options.foldUmlauts,
             options.ignoreAccents, options.ignorePunctuation}),
      separator_(static_cast<char>(options.separatorCode)), multiColumn_(options.multiColumn),
      blanks_(options.ignoreBlanks), entries_(options.keyColumns)
{
    for (const std::string& column : entries_) {
        // Under a header an entry that reads as a number may still be a
        // column's name, which wins: it waits for the header like a name.
        if (const std::optional<uint32_t> number = ColumnNumber(column);
            number && *number > 0 && !options.header) {
            columns_.push_back(*number - 1);
        } else {
            needsHeader_ = true;
        }
    }
    if (needsHeader_) {
        columns_.clear(); // all of them once the header names theirs
        return;
    }
    Resolved();
}

bool DecodedKeys::TakeHeader(std::string_view line, bool utf8, std::string& unknown,
                             std::vector<std::string>& names)
{
    KeyScratch scratch;
    const std::string_view text = TextOf(line, utf8, scratch);
    std::vector<std::string> keys;
    names.clear();
    ForEachField(text, separator_, scratch.field, [&](size_t, std::string_view value) {
        names.emplace_back(value);
        keys.push_back(ColumnNameKey(value));
        return true;
    });
    std::vector<uint32_t> columns;
    for (const std::string& column : entries_) {
        const std::string key = ColumnNameKey(column);
        const auto at = std::find(keys.begin(), keys.end(), key);
        if (at == keys.end()) {
            if (const std::optional<uint32_t> number = ColumnNumber(column);
                number && *number > 0) {
                columns.push_back(*number - 1);
                continue;
            }
            unknown = column;
            return false;
        }
        if (std::find(at + 1, keys.end(), key) != keys.end()) {
            // Two columns of that name: which is meant cannot be told.
            unknown = column;
            return false;
        }
        columns.push_back(static_cast<uint32_t>(at - keys.begin()));
    }
    columns_ = std::move(columns);
    needsHeader_ = false;
    Resolved();
    return true;
}

bool DecodedKeys::HasNames() const
{
    return std::any_of(entries_.begin(), entries_.end(),
                       [](const std::string& column) { return !ColumnNumber(column); });
}

bool DecodedKeys::NamesAKeyColumn(std::string_view line, bool utf8) const
{
    KeyScratch scratch;
    std::vector<std::string> keys;
    ForEachField(TextOf(line, utf8, scratch), separator_, scratch.field,
                 [&](size_t, std::string_view value) {
                     keys.push_back(ColumnNameKey(value));
                     return true;
                 });
    return std::any_of(entries_.begin(), entries_.end(), [&](const std::string& column) {
        return std::find(keys.begin(), keys.end(), ColumnNameKey(column)) != keys.end();
    });
}

void DecodedKeys::TakeNumbers()
{
    columns_.clear();
    for (const std::string& column : entries_) {
        columns_.push_back(ColumnNumber(column).value_or(1) - 1);
    }
    needsHeader_ = false;
    Resolved();
}

// Once the key's columns are known: whether they ascend, and else their
// places in the key by column.
void DecodedKeys::Resolved()
{
    ascending_ = std::adjacent_find(columns_.begin(), columns_.end(),
                                    std::greater_equal<uint32_t>()) == columns_.end();
    byColumn_.clear();
    if (ascending_) {
        return;
    }
    for (uint32_t slot = 0; slot < columns_.size(); ++slot) {
        byColumn_.emplace_back(columns_[slot], slot);
    }
    std::sort(byColumn_.begin(), byColumn_.end());
}

inline std::string_view DecodedKeys::TextOf(std::string_view line, bool utf8,
                                            KeyScratch& scratch) const
{
    if (utf8 || FirstHighByte(line) == line.size()) {
        return line;
    }
    scratch.text.clear();
    AppendWindows1252AsUtf8(line, scratch.text);
    return scratch.text;
}

bool DecodedKeys::IsBlankLine(std::string_view line, bool utf8, KeyScratch& scratch) const
{
    return blanks_ && IsBlankOnly(TextOf(line, utf8, scratch), separator_, multiColumn_);
}

KeyStatus DecodedKeys::Form(std::string_view line, bool utf8, std::string& out, KeyScratch& scratch,
                            uint32_t& missingColumn) const
{
    const std::string_view text = TextOf(line, utf8, scratch);
    if (blanks_ && IsBlankOnly(text, separator_, multiColumn_)) {
        return KeyStatus::Blank;
    }
    if (columns_.empty() && multiColumn_) {
        const size_t length = FirstColumnLength(text.data(), text.size(), separator_);
        if (length == kNoSeparator) {
            return KeyStatus::SeparatorMissing;
        }
        KeyWriter(form_, out, text.size()).Value(text.substr(0, length));
        return KeyStatus::Key;
    }
    if (columns_.empty()) {
        KeyWriter(form_, out, text.size()).Value(text);
        return KeyStatus::Key;
    }
    const size_t from = out.size();
    const KeyStatus status = ascending_ ? FormInOrder(text, out, scratch, missingColumn)
                                        : Gather(text, out, scratch, missingColumn);
    // Each value ends in one byte: a key no longer than that is no entry.
    if (status == KeyStatus::Key && out.size() - from == columns_.size()) {
        return KeyStatus::Empty;
    }
    return status;
}

// The key of columns that ascend: each value as its field comes.
KeyStatus DecodedKeys::FormInOrder(std::string_view text, std::string& out, KeyScratch& scratch,
                                   uint32_t& missingColumn) const
{
    KeyWriter key(form_, out, text.size() + columns_.size());
    size_t next = 0; // the next key column to take
    ForEachField(text, separator_, scratch.field, [&](size_t index, std::string_view value) {
        if (index == columns_[next]) {
            key.Value(value);
            key.End();
            ++next;
        }
        return next < columns_.size();
    });
    if (next < columns_.size()) {
        missingColumn = columns_[next] + 1;
        return KeyStatus::ColumnMissing;
    }
    return KeyStatus::Key;
}

// The key of columns in another order than the list's, or one column
// twice: the fields are gathered first, then written in the order named.
KeyStatus DecodedKeys::Gather(std::string_view text, std::string& out, KeyScratch& scratch,
                              uint32_t& missingColumn) const
{
    scratch.values.resize(columns_.size());
    size_t next = 0; // the next of byColumn_ to take
    ForEachField(text, separator_, scratch.field, [&](size_t index, std::string_view value) {
        for (; next < byColumn_.size() && byColumn_[next].first == index; ++next) {
            scratch.values[byColumn_[next].second].assign(value);
        }
        return next < byColumn_.size();
    });
    if (next < byColumn_.size()) {
        missingColumn = byColumn_[next].first + 1;
        return KeyStatus::ColumnMissing;
    }
    size_t bound = 0;
    for (const std::string& value : scratch.values) {
        bound += value.size() + 1;
    }
    KeyWriter key(form_, out, bound);
    for (const std::string& value : scratch.values) {
        key.Value(value);
        key.End();
    }
    return KeyStatus::Key;
}

} // namespace lk
