// What makes a line's key: which of its bytes count (the whole line or its
// first column), how they compare (as they stand, or in lower case by the
// list's or the line's own encoding), and the hash a key is found by. With
// key columns, blanks or spellings ignored, a key is decoded text instead,
// formed by DecodedKeys; without them keys stay bytes, as fast as before. The
// walk in memory forms many keys at once and the run in parts one after the
// other, a long line a piece at a time; where either goes a faster way than
// Comparable, it gives the same bytes, and the tests hold both walks to the
// same results.
#pragma once

#include "filter/keys/casefold.hpp"
#include "filter/keys/decoded_key.hpp"
#include "filter/keys/first_column.hpp"
#include "filter/options.hpp"

// Inlined: hashing keys is the walk's hottest call.
#ifndef XXH_INLINE_ALL
#define XXH_INLINE_ALL
#endif
#include <xxhash.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace lk {

struct KeyRule
{
    bool firstColumn = false; // only the first column, up to the separator, counts
    char separator = ';';
    bool foldCase = false;  // upper and lower case count as one
    bool listIsUtf8 = true; // every line is lower-cased as UTF-8, not by its own bytes
    bool header = false;    // the first line is a header: never compared
    // Set: keys are decoded text (KeysAsText), formed by FormKey.
    std::shared_ptr<DecodedKeys> decoded{};

    static KeyRule Of(const FilterOptions& options, bool listIsUtf8)
    {
        return {options.multiColumn,
                static_cast<char>(options.separatorCode),
                !options.caseSensitive,
                listIsUtf8,
                options.header,
                KeysAsText(options) ? std::make_shared<DecodedKeys>(options) : nullptr};
    }

    // Whether line reads as UTF-8 (otherwise as Windows-1252).
    bool ReadsAsUtf8(std::string_view line) const
    {
        return listIsUtf8 || LineCaseMapping(line) == CaseMapping::Utf8;
    }

    // With decoded set: appends line's key to out (see DecodedKeys::Form).
    KeyStatus FormKey(std::string_view line, std::string& out, KeyScratch& scratch,
                      uint32_t& missingColumn) const
    {
        return decoded->Form(line, listIsUtf8 || ReadsAsUtf8Text(line), out, scratch,
                             missingColumn);
    }

    // How many of line's first bytes make its key; kNoSeparator when only
    // the first column counts and the line lacks the separator.
    size_t KeyLength(std::string_view line) const
    {
        return firstColumn ? FirstColumnLength(line.data(), line.size(), separator) : line.size();
    }

    // How line's key is lower-cased: a list that is UTF-8 as a whole as
    // UTF-8, otherwise each line by its own bytes (see LineCaseMapping).
    CaseMapping MappingOf(std::string_view line) const
    {
        return listIsUtf8 ? CaseMapping::Utf8 : LineCaseMapping(line);
    }

    // The key of line as it is compared: its bytes, or their lower case,
    // formed in folded. Nothing when the line lacks the separator.
    std::optional<std::string_view> Comparable(std::string_view line, std::string& folded) const
    {
        const size_t length = KeyLength(line);
        if (length == kNoSeparator) {
            return std::nullopt;
        }
        const std::string_view key = line.substr(0, length);
        if (!foldCase) {
            return key;
        }
        FoldCase(key, MappingOf(line), folded);
        return std::string_view(folded);
    }
};

// The hash a key is found by, in the walk's key tables and the run's part
// files alike. Hashed a piece at a time, a key gives the same.
inline uint64_t KeyHash(std::string_view comparable)
{
    return XXH3_64bits(comparable.data(), comparable.size());
}

} // namespace lk
