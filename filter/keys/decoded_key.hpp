// A line's key as decoded text, for runs with key columns, blanks or
// spellings ignored: each line read as the text it shows (UTF-8 or
// Windows-1252, whichever it is), cut into fields, and each chosen value
// formed by KeyValueForm. A Windows-1252 line and a UTF-8 line that read
// the same then have one key.
#pragma once

#include "filter/keys/key_value.hpp"
#include "filter/options.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lk {

enum class KeyStatus
{
    Key,
    Blank,            // blanks only, with blanks ignored: an empty line
    SeparatorMissing, // only the first column counts, and the line lacks the separator
    ColumnMissing,    // the line has fewer fields than a key column
    // With key columns: every key field is empty, after the rules. Such a
    // line is no entry to compare: it stays, and matches no other line.
    Empty,
};

// What one walker thread reuses from line to line.
struct KeyScratch
{
    std::string text;
    std::string field;
    std::vector<std::string> values; // the key's fields, where the list holds them in another order
};

// Whether the options ask for keys as decoded text.
inline bool KeysAsText(const FilterOptions& options)
{
    return !options.keyColumns.empty() || options.ignoreBlanks || options.foldUmlauts ||
           options.ignoreAccents || options.ignorePunctuation;
}

class DecodedKeys
{
public:
    explicit DecodedKeys(const FilterOptions& options);

    // Whether key columns are named, not numbered, or numbered under a
    // header, where a number may be a name: they need the header
    // (TakeHeader) before any key is formed.
    bool NeedsHeader() const { return needsHeader_; }
    // Whether a key column is given by a name that is no number: only a
    // header can tell where it stands.
    bool HasNames() const;
    // Whether line, taken as a header, names one of the key columns.
    bool NamesAKeyColumn(std::string_view line, bool utf8) const;
    // For a list whose first line is no header after all, with every key
    // column given by its number: the columns are those numbers.
    void TakeNumbers();

    // Finds the key columns in the header line; an entry that reads as a
    // number and names no column is that column. False when a name is not
    // there, or names two columns: unknown is that name, names the header's.
    // Each list finds them in its own header: the key is its fields in the
    // order named, wherever the list has them.
    bool TakeHeader(std::string_view line, bool utf8, std::string& unknown,
                    std::vector<std::string>& names);

    // Appends line's key to out; utf8: the line is UTF-8 (else Windows-1252).
    // For ColumnMissing, missingColumn is the first key column (from 1) the
    // line lacks. For any other status out may hold a part of a key, which the
    // caller cuts off.
    KeyStatus Form(std::string_view line, bool utf8, std::string& out, KeyScratch& scratch,
                   uint32_t& missingColumn) const;

    bool IgnoresBlanks() const { return blanks_; }
    // Whether line is blanks only, with blanks ignored: then it is an empty line.
    bool IsBlankLine(std::string_view line, bool utf8, KeyScratch& scratch) const;

private:
    std::string_view TextOf(std::string_view line, bool utf8, KeyScratch& scratch) const;
    void Resolved();
    KeyStatus FormInOrder(std::string_view text, std::string& out, KeyScratch& scratch,
                          uint32_t& missingColumn) const;
    KeyStatus Gather(std::string_view text, std::string& out, KeyScratch& scratch,
                     uint32_t& missingColumn) const;

    KeyValueForm form_;
    char separator_;
    bool multiColumn_;
    bool blanks_;
    std::vector<std::string> entries_; // the key columns as named, numbers and names
    bool needsHeader_ = false;         // a name among them, not yet found in the header
    std::vector<uint32_t> columns_;    // from 0, in the order named: the key's fields
    // Whether columns_ ascend, each once: then the key is formed as the
    // fields come. Otherwise each key column (from 0) with its place in
    // the key, by column.
    bool ascending_ = true;
    std::vector<std::pair<uint32_t, uint32_t>> byColumn_;
};

} // namespace lk
