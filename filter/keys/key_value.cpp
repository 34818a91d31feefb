#include "filter/keys/key_value.hpp"

#include "filter/keys/ascii_sixteens.hpp"
#include "filter/keys/blanks.hpp"
#include "filter/keys/casefold.hpp"
#include "filter/keys/fold_kernels.hpp"
#include "filter/keys/sixteen_bytes.hpp"
#include "filter/keys/spellings.hpp"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace lk {
namespace {

#if defined(__SSE2__)
// Sixteen bytes of ASCII letters, digits and blanks, whose form is their
// lower case (or the bytes themselves) with every blank a space, as long as
// no blank follows another or stands where a word has yet to come: most of
// a list's text. Latin-1's letters (UTF-8 C3 and a second byte) go along:
// with no rule but case and blanks (the only rules this step is taken for)
// their lower case keeps their length, and none of them is a blank. Only the
// first count bytes count (the rest are zero), and sixteen are written.
// False, with nothing written, for any other bytes.
inline bool WritePlain16(__m128i v, size_t count, const ValueRules& rules, BlankState& state,
                         char*& to)
{
    const uint32_t valid = (uint32_t{1} << count) - 1;
    const __m128i blank =
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\t')));
    __m128i form = v;
    if (_mm_movemask_epi8(v) != 0) {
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

std::atomic<bool> allowPacked{true};

bool ProcessorPacks()
{
#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
    static const bool packs = __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
    return packs;
#else
    return false;
#endif
}

} // namespace

void KeyValueForm::AllowPackedSixteens(bool allow)
{
    allowPacked.store(allow);
}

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
    ClassifyAscii();
    packs_ = ascii_.usable && ProcessorPacks() && allowPacked.load();
}

void KeyValueForm::ClassifyAscii()
{
    // The steps of ascii_sixteens.hpp know three fates of an ASCII byte; a
    // table that holds any other leaves them out, so that they can never
    // write what the table would not.
    ascii_ = {};
    ascii_.foldCase = rules_.foldCase;
    bool usable = true;
    for (uint32_t c = 0; c < 0x80; ++c) {
        const Mapped& m = latin1_[c];
        const bool word = (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
        const bool spaceOrTab = c == ' ' || c == '\t';
        if (m.blank != 0) {
            usable = usable && spaceOrTab;
            ascii_.squeezes = true;
        } else if (m.length == 0) {
            usable = usable && !word && !spaceOrTab;
            ascii_.drops = true;
            ascii_.dropped[c & 15] =
                static_cast<unsigned char>(ascii_.dropped[c & 15] | 1u << (c >> 4));
        } else {
            const uint32_t lower = rules_.foldCase && c >= 'A' && c <= 'Z' ? c + 0x20 : c;
            usable = usable && m.length == 1 && static_cast<unsigned char>(m.bytes[0]) == lower;
        }
    }
    // Space and tab squeezed both, or neither.
    usable = usable && (latin1_[' '].blank == latin1_['\t'].blank);
    ascii_.usable = usable;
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

// The ways of WriteLatin1: sixteen bytes at a time where it can, with SSE2
// alone or packing with SSSE3, the rest of ASCII and Latin-1 one character
// at a time through the table.
struct KeyValueForm::Steps
{
    // One character at s[at], ASCII or a Latin-1 one (UTF-8 C2 or C3 and a
    // second byte), through the table; false for any other. Blanks are
    // written as a space at once and taken back should no word follow;
    // written without a branch per byte, as whether a byte is a blank is a
    // coin toss the processor cannot foresee.
    [[gnu::always_inline]] static bool One(const KeyValueForm& form, const unsigned char* s,
                                           size_t n, size_t& at, char*& to, uint32_t& any,
                                           uint32_t& wroteBlank)
    {
        uint32_t c = s[at];
        if (c >= 0x80) {
            if ((c != 0xC2 && c != 0xC3) || at + 1 == n || (s[at + 1] & 0xC0) != 0x80) {
                return false;
            }
            c = ((c & 0x1F) << 6) | (s[++at] & 0x3F);
        }
        ++at;
        const Mapped m = form.latin1_[c];
        std::memcpy(to, m.bytes, 2);
        const uint32_t keep = m.length != 0 ? 1 : 0;
        const uint32_t blank = m.blank & any; // a blank after a word
        to += m.length + (blank & (wroteBlank ^ 1));
        wroteBlank = (wroteBlank | blank) & (keep ^ 1);
        any |= keep;
        return true;
    }

    template <bool kPacks>
    [[gnu::always_inline]] static char* Write(const KeyValueForm& form, std::string_view value,
                                              char* to)
    {
        const auto* s = reinterpret_cast<const unsigned char*>(value.data());
        const size_t n = value.size();
        const ValueRules& rules = form.rules_;
        uint32_t any = 0;        // a word was written
        uint32_t wroteBlank = 0; // the last byte written is the space of a run of blanks
        size_t at = 0;
#if defined(__SSE2__)
        // Without spellings Latin-1's letters go sixteen at a time along with
        // ASCII; with them hardly a sixteen of a list is letters alone.
        const bool spellings = rules.umlauts || rules.accents || rules.punctuation;
#endif
        while (at < n) {
#if defined(__SSE2__)
            // A value's last bytes are taken sixteen at a time too, copied out
            // first: a value may end where its memory ends.
            BlankState state{any, wroteBlank};
            const size_t count = n - at < 16 ? n - at : 16;
            const __m128i v = LoadUpTo16(s + at, count);
            if (!spellings && WritePlain16(v, count, rules, state, to)) {
                any = state.any;
                wroteBlank = state.wroteBlank;
                at += count;
                continue;
            }
            if (form.ascii_.usable) {
                // As far as the sixteen goes, then the byte that ended it
                // alone, and the next sixteen right after it.
                size_t taken;
                if constexpr (kPacks) {
                    taken = TakeAsciiPacked16(v, count, form.ascii_, state, to);
                } else {
                    taken = TakePlainPrefix16(v, count, form.ascii_, state, to);
                }
                any = state.any;
                wroteBlank = state.wroteBlank;
                at += taken;
                if (taken < count && !One(form, s, n, at, to, any, wroteBlank)) {
                    return nullptr;
                }
                continue;
            }
            // Up to the next sixteen, byte by byte (a sequence may reach one further).
            const size_t stop = std::min(n, at + 16);
#else
            const size_t stop = n;
#endif
            while (at < stop) {
                if (!One(form, s, n, at, to, any, wroteBlank)) {
                    return nullptr;
                }
            }
        }
        return to - wroteBlank; // no blank at the end
    }

    static char* Sse2(const KeyValueForm& form, std::string_view value, char* to)
    {
        return Write<false>(form, value, to);
    }

#if defined(__SSE2__)
    // Everything inlined, so that the steps' code is SSSE3's as well.
    [[gnu::target("ssse3,popcnt"), gnu::flatten]] static char*
    Packed(const KeyValueForm& form, std::string_view value, char* to)
    {
        return Write<true>(form, value, to);
    }
#endif
};

char* KeyValueForm::WriteLatin1(std::string_view value, char* to) const
{
#if defined(__SSE2__)
    if (packs_) {
        return Steps::Packed(*this, value, to);
    }
#endif
    return Steps::Sse2(*this, value, to);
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
