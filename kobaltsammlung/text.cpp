/*
 * Expands the placeholders %1 to %10 in message templates, and resolves or produces the backslash
 * escapes used in message texts. FormatMessageText fills placeholders first and unescapes second,
 * so escapes inside the argument texts are resolved as well. Small helpers enclose a text, choose
 * between two texts by a flag, and increment a counter without letting it overflow.
 */
#include "text.hpp"

#include <limits>

namespace lk {

std::string FillPlaceholders(std::string_view templateText, const TemplateArgs& args)
{
    std::string out;
    out.reserve(templateText.size());
    const size_t n = templateText.size();
    for (size_t i = 0; i < n; ++i) {
        const char c = templateText[i];
        // A '%' that is last, or is followed by anything but a digit from 1 to 9 (including "%0"),
        // is copied literally.
        if (c != '%' || i + 1 >= n || templateText[i + 1] < '1' || templateText[i + 1] > '9') {
            out += c;
            continue;
        }
        int number = templateText[i + 1] - '0';
        size_t consumed = 2;
        // Only "%10" reads as the tenth placeholder; "%11" is placeholder 1 followed by a literal
        // '1'.
        if (number == 1 && i + 2 < n && templateText[i + 2] == '0') {
            number = 10;
            consumed = 3;
        }
        // number is 1 to 10 here, so the index is 0 to 9, within the ten arguments.
        out += args[static_cast<size_t>(number - 1)];
        // For "%10", consumed is 3 and i moves on by 2 here plus 1 in the loop, landing just past
        // the '0'.
        i += consumed - 1;
    }
    return out;
}

std::string UnescapeText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    // True while the previous character was a backslash not yet paired; a lone backslash at the
    // very end is dropped because nothing flushes it.
    bool pending = false;
    for (const char c : text) {
        if (pending) {
            switch (c) {
            case 'T':
            case 't':
                out += '\t';
                break;
            case 'N':
            case 'n':
                out += '\r';
                break;
            case 'L':
            case 'l':
                out += '\n';
                break;
            case 'H':
            case 'h':
                out += '"';
                break;
            // "\\\\" yields one backslash, and any other character after a backslash is kept
            // without it, so "\\x" becomes "x".
            default:
                out += c;
                break;
            }
            pending = false;
        } else if (c == '\\') {
            pending = true;
        } else {
            out += c;
        }
    }
    return out;
}

std::string EscapeText(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 8);
    for (const char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            // EscapeText writes the capital letters, and UnescapeText accepts both cases, so the
            // round trip holds.
            out += "\\T";
            break;
        case '\n':
            out += "\\L";
            break;
        case '\r':
            out += "\\N";
            break;
        case '"':
            out += "\\H";
            break;
        default:
            out += c;
            break;
        }
    }
    return out;
}

std::string FormatMessageText(std::string_view templateText, const TemplateArgs& args)
{
    return UnescapeText(FillPlaceholders(templateText, args));
}

std::string FillPlaceholders(std::string_view templateText, std::string_view arg1,
                             std::string_view arg2, std::string_view arg3)
{
    TemplateArgs args;
    args[0] = arg1;
    args[1] = arg2;
    args[2] = arg3;
    return FillPlaceholders(templateText, args);
}

std::string FormatMessageText(std::string_view templateText, std::string_view arg1,
                              std::string_view arg2, std::string_view arg3)
{
    return UnescapeText(FillPlaceholders(templateText, arg1, arg2, arg3));
}

std::string Enclose(std::string_view text, std::string_view delimiter)
{
    std::string out;
    out.reserve(text.size() + 2 * delimiter.size());
    out.append(delimiter).append(text).append(delimiter);
    return out;
}

std::string ChooseText(std::string_view first, int16_t flag, std::string_view second)
{
    // Any non-zero flag picks the first text, so 1 and -1 both do.
    return std::string(flag != 0 ? first : second);
}

IncrementResult Increment(int32_t& counter)
{
    // The check comes before ++ because incrementing a signed counter past its maximum would be
    // undefined.
    if (counter == std::numeric_limits<int32_t>::max()) {
        return IncrementResult::Overflow;
    }
    ++counter;
    return IncrementResult::Ok;
}

} // namespace lk
