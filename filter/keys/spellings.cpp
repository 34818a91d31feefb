/*
 * Applies the spelling rules to text held as code points, each function rewriting a std::u32string
 * in place: umlauts become two letters, accents are stripped by decomposing and recomposing with
 * ICU, and punctuation is dropped. CodePointsOf and AppendUtf8 convert between UTF-8 and these
 * code points on either side of the rules.
 */
#include "filter/keys/spellings.hpp"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <string_view>

namespace lk {
namespace {

// The combining diaeresis, which may follow a bare vowel when NFC could not compose the two.
constexpr char32_t kDiaeresis = 0x0308;

// The letters an umlaut folds to; nothing for other code points.
std::u32string_view UmlautOf(char32_t c)
{
    // Small umlauts fold to the vowel plus "e". Capitals keep their capital and add a small "e". ß
    // folds to "ss" and capital ẞ to "SS".
    switch (c) {
    case U'ä':
        return U"ae";
    case U'ö':
        return U"oe";
    case U'ü':
        return U"ue";
    case U'ß':
        return U"ss";
    case U'Ä':
        return U"Ae";
    case U'Ö':
        return U"Oe";
    case U'Ü':
        return U"Ue";
    case U'ẞ':
        return U"SS";
    default:
        return {};
    }
}

// 0 means "not a vowel that takes an umlaut"; FoldUmlauts tests for it before joining a following
// diaeresis.
char32_t ComposedUmlaut(char32_t vowel)
{
    switch (vowel) {
    case U'a':
        return U'ä';
    case U'o':
        return U'ö';
    case U'u':
        return U'ü';
    case U'A':
        return U'Ä';
    case U'O':
        return U'Ö';
    case U'U':
        return U'Ü';
    default:
        return 0;
    }
}

const icu::Normalizer2& Nfc()
{
    UErrorCode status = U_ZERO_ERROR;
    // Fetched on the first call and kept for every later call.
    static const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    return *nfc;
}

const icu::Normalizer2& Nfd()
{
    UErrorCode status = U_ZERO_ERROR;
    static const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    return *nfd;
}

} // namespace

void FoldUmlauts(std::u32string& text)
{
    std::u32string out;
    out.reserve(text.size() + 4);
    for (size_t at = 0; at < text.size(); ++at) {
        char32_t c = text[at];
        // NFC composes a vowel with its diaeresis unless another mark of a
        // lower class stands between them: then the diaeresis follows apart.
        if (const char32_t composed = ComposedUmlaut(c);
            composed != 0 && at + 1 < text.size() && text[at + 1] == kDiaeresis) {
            // Here 'u' followed by U+0308 becomes ü and then "ue". Skipping the diaeresis keeps it
            // from being copied on its own.
            c = composed;
            ++at;
        }
        const std::u32string_view folded = UmlautOf(c);
        if (folded.empty()) {
            out += c;
        } else {
            out += folded;
        }
    }
    text = std::move(out);
}

void StripAccents(std::u32string& text)
{
    const icu::Normalizer2& nfd = Nfd();
    icu::UnicodeString stripped;
    bool changed = false;
    for (const char32_t c : text) {
        icu::UnicodeString parts;
        // A code point with no decomposition is kept as it stands.
        if (!nfd.getDecomposition(static_cast<UChar32>(c), parts)) {
            stripped.append(static_cast<UChar32>(c));
            continue;
        }
        // Fully decomposed: the letter first, then its marks.
        UErrorCode status = U_ZERO_ERROR;
        parts = nfd.normalize(parts, status);
        for (int32_t i = 0; i < parts.length();) {
            const UChar32 p = parts.char32At(i);
            // Any mark (general category M) is dropped, and only marks are dropped; letters and
            // everything else stay.
            if ((U_GET_GC_MASK(p) & U_GC_M_MASK) == 0) {
                stripped.append(p);
            } else {
                changed = true;
            }
            i += U16_LENGTH(p);
        }
    }
    // Nothing was dropped, so text keeps its original code points without another normalisation.
    if (!changed) {
        return;
    }
    UErrorCode status = U_ZERO_ERROR;
    // Recomposes what the marks left, so the result is NFC again; é comes out as plain e.
    const icu::UnicodeString composed = Nfc().normalize(stripped, status);
    text.clear();
    for (int32_t i = 0; i < composed.length();) {
        const UChar32 p = composed.char32At(i);
        text += static_cast<char32_t>(p);
        i += U16_LENGTH(p);
    }
}

void DropPunctuation(std::u32string& text)
{
    // Every punctuation category counts here: dashes, quotes, brackets and the like.
    std::erase_if(text, [](char32_t c) {
        return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_P_MASK) != 0;
    });
}

std::u32string CodePointsOf(std::string_view utf8)
{
    std::u32string out;
    out.reserve(utf8.size());
    const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
    const auto n = static_cast<int32_t>(utf8.size());
    for (int32_t at = 0; at < n;) {
        UChar32 c = 0;
        U8_NEXT(s, at, n, c);
        // Each ill-formed sequence U8_NEXT steps over becomes one U+FFFD.
        out += static_cast<char32_t>(c < 0 ? 0xFFFD : c);
    }
    return out;
}

void AppendUtf8(std::u32string_view text, std::string& out)
{
    for (const char32_t c : text) {
        char buffer[4];
        int32_t length = 0;
        UBool error = false;
        U8_APPEND(reinterpret_cast<uint8_t*>(buffer), length, 4, static_cast<UChar32>(c), error);
        (void)error; // four bytes always take a code point
        out.append(buffer, static_cast<size_t>(length));
    }
}

} // namespace lk
