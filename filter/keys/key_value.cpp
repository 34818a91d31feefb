#include "filter/keys/key_value.hpp"

#include "filter/keys/blanks.hpp"
#include "filter/keys/casefold.hpp"
#include "filter/keys/fold_kernels.hpp"
#include "filter/keys/sixteen_bytes.hpp"
#include "filter/keys/spellings.hpp"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstring>

namespace lk {
namespace {

#if defined(__SSE2__)
// Where a run of sixteen bytes stands between its neighbours when blanks are
// squeezed: whether a word was written before (any) and whether what was
// written last is the one space of a run of blanks (wroteBlank).
struct BlankState
{
    uint32_t any = 0;
    uint32_t wroteBlank = 0;
};

// Sixteen bytes of ASCII letters, digits and blanks, whose form is their
// lower case (or the bytes themselves) with every blank a space, as long as
// no blank follows another or stands where a word has yet to come: most of
// a list's text. Latin-1's letters (UTF-8 C3 and a second byte) go along as
// long as no rule but case and blanks counts: their lower case keeps their
// length, and none of them is a blank. Only the first count bytes count (the
// rest are zero), and sixteen are written. False, with nothing written, for
// any other bytes.
inline bool WritePlain16(__m128i v, size_t count, const ValueRules& rules, BlankState& state,
                         char*& to)
{
    const uint32_t valid = (uint32_t{1} << count) - 1;
    const __m128i blank =
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\t')));
    __m128i form = v;
    if (_mm_movemask_epi8(v) != 0) {
        if (rules.umlauts || rules.accents || rules.punctuation) {
            return false;
        }
        const __m128i c3 = _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xC3)));
        if (!AsciiAndPairs16(v, _mm_movemask_epi8(c3))) {
            return false;
        }
        if (rules.foldCase) {
            // As LowerLatin1Second: a second byte 80-9E but 97 gains 0x20.
            const __m128i upper = _mm_andnot_si128(
                _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0x97))),
                _mm_and_si128(_mm_slli_si128(c3, 1),
                              _mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(0x9F)))));
            form = _mm_add_epi8(LowerAscii16(v), _mm_and_si128(upper, _mm_set1_epi8(0x20)));
        }
    } else if (rules.foldCase) {
        form = LowerAscii16(v);
    }
    if (rules.punctuation) {
        // Punctuation goes: only letters, digits and blanks are sure to stay.
        const __m128i folded = _mm_or_si128(v, _mm_set1_epi8(0x20));
        const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(folded, _mm_set1_epi8('a' - 1)),
                                             _mm_cmplt_epi8(folded, _mm_set1_epi8('z' + 1)));
        const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)),
                                            _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1)));
        const auto plain = static_cast<uint32_t>(
            _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(letter, digit), blank)));
        if ((plain & valid) != valid) {
            return false;
        }
    }
    if (rules.blanks) {
        const auto blanks = static_cast<uint32_t>(_mm_movemask_epi8(blank)) & valid;
        if ((blanks & (blanks >> 1)) != 0 ||
            ((blanks & 1) != 0 && (state.any == 0 || state.wroteBlank != 0))) {
            return false;
        }
        form =
            _mm_or_si128(_mm_andnot_si128(blank, form), _mm_and_si128(blank, _mm_set1_epi8(' ')));
        state.any = 1; // no blank at the start or after another: a word among them
        state.wroteBlank = (blanks >> (count - 1)) & 1;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), form);
    to += count;
    return true;
}
#endif

} // namespace

KeyValueForm::KeyValueForm(const ValueRules& rules) : rules_(rules)
{
    for (uint32_t c = 0; c < 256; ++c) {
        Mapped& m = latin1_[c];
        if (rules.blanks && IsBlank(c)) {
            m = {{' ', ' '}, 0, 1};
            continue;
        }
        std::string utf8;
        AppendUtf8(std::u32string(1, static_cast<char32_t>(c)), utf8);
        std::string mapped;
        ValueRules alone = rules;
        alone.blanks = false;
        KeyValueForm(alone, NoTable{}).AppendAny(utf8, mapped);
        m.length = static_cast<uint8_t>(mapped.size());
        m.blank = 0;
        for (size_t i = 0; i < mapped.size() && i < 2; ++i) {
            m.bytes[i] = mapped[i];
        }
    }
}

void KeyValueForm::Append(std::string_view value, std::string& out) const
{
    const size_t base = out.size();
    out.resize(base + value.size() + kSlack);
    if (const char* end = WriteLatin1(value, out.data() + base)) {
        out.resize(static_cast<size_t>(end - out.data()));
        return;
    }
    out.resize(base);
    AppendAny(value, out);
}

char* KeyValueForm::WriteLatin1(std::string_view value, char* to) const
{
    const auto* s = reinterpret_cast<const unsigned char*>(value.data());
    const size_t n = value.size();
    // Blanks are written as a space at once and taken back should no word
    // follow; written without a branch per byte, as whether a byte is a blank
    // is a coin toss the processor cannot foresee.
    uint32_t any = 0;        // a word was written
    uint32_t wroteBlank = 0; // the last byte written is the space of a run of blanks
    size_t at = 0;
    while (at < n) {
#if defined(__SSE2__)
        // A value's last bytes are taken sixteen at a time too, copied out
        // first: a value may end where its memory ends.
        BlankState state{any, wroteBlank};
        const size_t count = n - at < 16 ? n - at : 16;
        if (WritePlain16(LoadUpTo16(s + at, count), count, rules_, state, to)) {
            any = state.any;
            wroteBlank = state.wroteBlank;
            at += count;
            continue;
        }
        // Up to the next sixteen, byte by byte (a sequence may reach one further).
        const size_t stop = std::min(n, at + 16);
#else
        const size_t stop = n;
#endif
        for (; at < stop; ++at) {
            uint32_t c = s[at];
            if (c >= 0x80) {
                if ((c != 0xC2 && c != 0xC3) || at + 1 == n || (s[at + 1] & 0xC0) != 0x80) {
                    return nullptr;
                }
                c = ((c & 0x1F) << 6) | (s[++at] & 0x3F);
            }
            const Mapped m = latin1_[c];
            std::memcpy(to, m.bytes, 2);
            const uint32_t keep = m.length != 0 ? 1 : 0;
            const uint32_t blank = m.blank & any; // a blank after a word
            to += m.length + (blank & (wroteBlank ^ 1));
            wroteBlank = (wroteBlank | blank) & (keep ^ 1);
            any |= keep;
        }
    }
    return to - wroteBlank; // no blank at the end
}

void KeyValueForm::AppendAny(std::string_view value, std::string& out) const
{
    std::string text;
    if (rules_.foldCase) {
        FoldCase(value, CaseMapping::Utf8, text); // in NFC before and after
    } else {
        UErrorCode status = U_ZERO_ERROR;
        icu::Normalizer2::getNFCInstance(status)
            ->normalize(icu::UnicodeString::fromUTF8(value), status)
            .toUTF8String(text);
    }
    if (!rules_.umlauts && !rules_.accents && !rules_.punctuation && !rules_.blanks) {
        out += text;
        return;
    }
    std::u32string points = CodePointsOf(text);
    if (rules_.umlauts) {
        FoldUmlauts(points);
    }
    if (rules_.accents) {
        StripAccents(points);
    }
    if (rules_.punctuation) {
        DropPunctuation(points);
    }
    if (rules_.blanks) {
        AppendSqueezedBlanks(points, out);
    } else {
        AppendUtf8(points, out);
    }
}

} // namespace lk
