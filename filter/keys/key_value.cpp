#include "filter/keys/key_value.hpp"

#include "filter/keys/blanks.hpp"
#include "filter/keys/casefold.hpp"
#include "filter/keys/spellings.hpp"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace lk {

KeyValueForm::KeyValueForm(const ValueRules& rules) : rules_(rules)
{
    for (uint32_t c = 0; c < 256; ++c) {
        std::string utf8;
        AppendUtf8(std::u32string(1, static_cast<char32_t>(c)), utf8);
        std::string mapped;
        ValueRules alone = rules;
        alone.blanks = false;
        KeyValueForm(alone, NoTable{}).AppendAny(utf8, mapped);
        Mapped& m = latin1_[c];
        m.blank = rules.blanks && IsBlank(c);
        m.length = static_cast<uint8_t>(mapped.size());
        for (size_t i = 0; i < mapped.size() && i < 2; ++i) {
            m.bytes[i] = mapped[i];
        }
    }
}

void KeyValueForm::Append(std::string_view value, std::string& out) const
{
    if (!AppendLatin1(value, out)) {
        AppendAny(value, out);
    }
}

// False, with out as it was, when value holds more than ASCII and Latin-1.
bool KeyValueForm::AppendLatin1(std::string_view value, std::string& out) const
{
    const size_t base = out.size();
    const auto* s = reinterpret_cast<const unsigned char*>(value.data());
    const size_t n = value.size();
    // Written through a pointer: a code point gives at most two bytes, and
    // appending them one call at a time costs more than the rest of the key.
    out.resize(base + 2 * n);
    char* to = out.data() + base;
    bool pending = false; // blanks after a word, written only before the next
    bool any = false;
    for (size_t at = 0; at < n; ++at) {
        uint32_t c = s[at];
        if (c >= 0x80) {
            if ((c != 0xC2 && c != 0xC3) || at + 1 == n || (s[at + 1] & 0xC0) != 0x80) {
                out.resize(base);
                return false;
            }
            c = ((c & 0x1F) << 6) | (s[++at] & 0x3F);
        }
        const Mapped& m = latin1_[c];
        if (m.blank) {
            pending = any;
            continue;
        }
        if (m.length == 0) {
            continue;
        }
        if (pending) {
            *to++ = ' ';
            pending = false;
        }
        any = true;
        to[0] = m.bytes[0];
        to[1] = m.bytes[1];
        to += m.length;
    }
    out.resize(static_cast<size_t>(to - out.data()));
    return true;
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
