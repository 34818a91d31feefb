/*
 * Tells blanks from other code points, checks whether UTF-8 text holds blanks only, and appends
 * code points with blank runs squeezed; ASCII is settled by comparison, other code points by ICU's
 * space-separator category.
 */
#include "filter/keys/blanks.hpp"

#include "filter/keys/spellings.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace lk {

bool IsBlank(uint32_t c)
{
    if (c < 0x80) {
        return c == ' ' || c == '\t';
    }
    return u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

bool IsBlankOnlyFromStart(std::string_view text, char separator, bool hasSeparator)
{
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto n = static_cast<int32_t>(text.size());
    for (int32_t at = 0; at < n;) {
        UChar32 c = 0;
        U8_NEXT(s, at, n, c);
        // U8_NEXT gives a negative c for ill-formed UTF-8, which counts as not blank; a tab
        // separator is not blank either.
        if (c < 0 || !IsBlank(static_cast<uint32_t>(c)) ||
            (hasSeparator && c == static_cast<unsigned char>(separator))) {
            return false;
        }
    }
    return true;
}

void AppendSqueezedBlanks(std::u32string_view text, std::string& out)
{
    bool pending = false; // blanks after a word, written only before the next
    bool any = false;
    for (const char32_t c : text) {
        if (IsBlank(c)) {
            // Leading blanks are dropped because any is still false; trailing blanks are dropped
            // because pending is only flushed before a later non-blank.
            pending = any;
            continue;
        }
        if (pending) {
            out += ' ';
            pending = false;
        }
        any = true;
        AppendUtf8(std::u32string_view(&c, 1), out);
    }
}

} // namespace lk
