// The words of a line's key as the three ways of finding similar entries see
// them: the key's text formed by the active key rules (its columns, the
// header), always in lower case, umlauts written out, accents and runs of
// blanks left out (see filter/keys/), then cut into words at everything that
// is neither letter nor digit. "Meier, Hans" and "meier hans" have the same
// words; "Müller-Lüdenscheidt" has two.
#pragma once

#include "filter/keys/decoded_key.hpp"
#include "filter/options.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace lk {

class KeyWords
{
public:
    explicit KeyWords(const FilterOptions& options);

    // The header line: named key columns are looked up in it (see
    // DecodedKeys::TakeHeader).
    bool TakeHeader(std::string_view line, bool utf8, std::string& unknown,
                    std::vector<std::string>& names)
    {
        return keys_.NeedsHeader() ? keys_.TakeHeader(line, utf8, unknown, names) : true;
    }

    // Cuts line's key into words, which stay valid until the next call.
    // False for a line the run would stop at (see KeyStatus); a blank line
    // and one whose key fields are all empty have no words.
    bool Cut(std::string_view line, bool utf8, std::vector<std::string_view>& words);

private:
    DecodedKeys keys_;
    KeyScratch scratch_;
    std::string text_;
};

// The options KeyWords forms keys by: the key columns of options, and the
// spellings that never make two names different here.
FilterOptions WordOptions(const FilterOptions& options);

// Common German abbreviations in addresses and names, as KeyWords leaves
// them (lower case, without the dot): "str" and a word ending in it
// ("hauptstr") = "strasse", "pl" = "platz", "dr" = "doktor", "prof" =
// "professor", "hr" and "hrn" = "herr", "fr" = "frau", "st" = "sankt", "nr" =
// "nummer". Returns word, written out where it is one of them (in scratch
// where it must be made).
std::string_view WrittenOut(std::string_view word, std::string& scratch);

} // namespace lk
