// The settings of one filter run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lk {

// Which line of a key stays.
enum class KeepRule
{
    First,      // the first line of every key
    Last,       // the last line of every key, where it stands
    UniqueOnly, // only the lines whose key occurs once
};

struct FilterOptions
{
    bool caseSensitive = false; // false: keys are compared in lower case
    bool multiColumn = false;   // true: only the text before the first separator is the key
    // The separator's character code (0..255), read only when multiColumn.
    int32_t separatorCode = 9;

    // What else decides whether two lines are the same entry. Left as they
    // are, a line's key is the whole line or its first column, as above.
    // Key columns as the user named them: numbers from 1, or with header the
    // header's column names; empty: the first column (multiColumn) or the line.
    std::vector<std::string> keyColumns{};
    bool header = false;            // the first line is a header: written first, never compared
    bool ignoreBlanks = false;      // blanks at both ends ignored, runs of blanks inside one
    bool foldUmlauts = false;       // ä = ae, ö = oe, ü = ue, ß = ss
    bool ignoreAccents = false;     // é = e, ç = c, ...
    bool ignorePunctuation = false; // punctuation left out of the key
    KeepRule keep = KeepRule::First;
    // Other lists, as paths: every line whose key one of them has goes too.
    // They are only read; their keys are formed by the rules above, key
    // columns named in each one's own header.
    std::vector<std::string> excludeLists{};
};

} // namespace lk
