#include "filter/similar/key_words.hpp"

#include <array>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <utility>

namespace lk {

FilterOptions WordOptions(const FilterOptions& options)
{
    FilterOptions words = options;
    words.caseSensitive = false;
    words.ignoreBlanks = true;
    words.foldUmlauts = true;
    words.ignoreAccents = true;
    // Punctuation is where words end, not nothing: "Meier,Hans" is two
    // words, and a field separator between two values is no part of either.
    words.ignorePunctuation = false;
    return words;
}

KeyWords::KeyWords(const FilterOptions& options) : keys_(WordOptions(options)) {}

bool KeyWords::Cut(std::string_view line, bool utf8, std::vector<std::string_view>& words)
{
    words.clear();
    text_.clear();
    uint32_t missingColumn = 0;
    switch (keys_.Form(line, utf8, text_, scratch_, missingColumn)) {
    case KeyStatus::Key:
        break;
    case KeyStatus::Blank:
    case KeyStatus::Empty:
        return true;
    case KeyStatus::SeparatorMissing:
    case KeyStatus::ColumnMissing:
        return false;
    }
    const auto* s = reinterpret_cast<const uint8_t*>(text_.data());
    const auto n = static_cast<int32_t>(text_.size());
    int32_t start = -1;
    for (int32_t at = 0; at < n;) {
        const int32_t here = at;
        UChar32 c = s[at];
        bool inWord = false;
        if (c < 0x80) {
            ++at;
            inWord = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
        } else {
            U8_NEXT(s, at, n, c); // the end of a key value (0xFF) reads as no character
            inWord = c >= 0 && u_isalnum(c);
        }
        if (inWord && start < 0) {
            start = here;
        } else if (!inWord && start >= 0) {
            words.emplace_back(text_.data() + start, static_cast<size_t>(here - start));
            start = -1;
        }
    }
    if (start >= 0) {
        words.emplace_back(text_.data() + start, static_cast<size_t>(n - start));
    }
    return true;
}

std::string_view WrittenOut(std::string_view word, std::string& scratch)
{
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kShort = {{
        {"str", "strasse"},
        {"pl", "platz"},
        {"dr", "doktor"},
        {"prof", "professor"},
        {"hr", "herr"},
        {"hrn", "herr"},
        {"fr", "frau"},
        {"st", "sankt"},
        {"nr", "nummer"},
    }};
    if (word.size() <= 4) {
        for (const auto& [abbreviation, full] : kShort) {
            // The first letter rules out most words without a call.
            if (word.size() == abbreviation.size() && word[0] == abbreviation[0] &&
                word == abbreviation) {
                return full;
            }
        }
    }
    // "Hauptstr." is "Hauptstraße": the street's name runs into the abbreviation.
    if (word.size() > 3 && word.ends_with("str")) {
        scratch.assign(word);
        scratch += "asse";
        return scratch;
    }
    return word;
}

} // namespace lk
