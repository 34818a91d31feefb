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
#include <vector>

namespace lk {

enum class KeyStatus
{
    Key,
    Blank,            // blanks only, with blanks ignored: an empty line
    SeparatorMissing, // only the first column counts, and the line lacks the separator
    ColumnMissing,    // the line has fewer fields than a key column
};

// What one walker thread reuses from line to line.
struct KeyScratch
{
    std::string text;
    std::string field;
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
    bool NeedsHeader() const { return !names_.empty(); }

    // Finds the named columns in the header line; an entry that reads as a
    // number and names no column is that column. False when a name is not
    // there, or names two columns: unknown is that name, names the header's.
    bool TakeHeader(std::string_view line, bool utf8, std::string& unknown,
                    std::vector<std::string>& names);

    // Appends line's key to out; utf8: the line is UTF-8 (else Windows-1252).
    // For ColumnMissing, missingColumn is the first key column (from 1) the
    // line lacks.
    KeyStatus Form(std::string_view line, bool utf8, std::string& out, KeyScratch& scratch,
                   uint32_t& missingColumn) const;

    bool IgnoresBlanks() const { return blanks_; }
    // Whether line is blanks only, with blanks ignored: then it is an empty line.
    bool IsBlankLine(std::string_view line, bool utf8, KeyScratch& scratch) const;

private:
    std::string_view TextOf(std::string_view line, bool utf8, KeyScratch& scratch) const;

    KeyValueForm form_;
    char separator_;
    bool multiColumn_;
    bool blanks_;
    std::vector<uint32_t> columns_;  // from 0, ascending, each once
    std::vector<std::string> names_; // named columns not yet found in the header
};

} // namespace lk
