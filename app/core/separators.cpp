/*
 * Turns the separator table into drop-down entries. FillSeparatorList splits it into "name?code"
 * entries, and SeparatorCodeOf turns each code text into a character code. The code text is read
 * as a BASIC-style number and rounded. When that gives 0, the Windows-1252 code of its first
 * character is used instead, decoded from UTF-8 by FirstCodePoint.
 */
#include "app/core/separators.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace lk {
namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Always gives at least one piece: "a||b" gives "a", "" and "b"; an empty text gives one empty
// piece; a trailing separator gives an empty last piece.
std::vector<std::string_view> Split(std::string_view text, char separator)
{
    std::vector<std::string_view> pieces;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// Unicode code points of the Windows-1252 characters 0x80 .. 0x9F; 0 where the
// code page has no character.
constexpr std::array<char32_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// The first code point of a UTF-8 text; a byte that starts no valid sequence
// stands for itself.
char32_t FirstCodePoint(std::string_view text)
{
    // Needs a non-empty text, which AnsiCodeOfFirstChar checks first. For "ä", bytes C3 A4, cp
    // starts as 0x03 and becomes (0x03 << 6) | 0x24 = 0xE4, that is 228.
    const auto lead = static_cast<unsigned char>(text[0]);
    int length = 0;
    char32_t cp = 0;
    if (lead < 0x80) {
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        cp = lead & 0x07;
    } else {
        return lead;
    }
    if (text.size() < static_cast<size_t>(length)) {
        return lead;
    }
    for (int i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[static_cast<size_t>(i)]);
        if ((next & 0xC0) != 0x80) {
            return lead;
        }
        cp = (cp << 6) | (next & 0x3F);
    }
    return cp;
}

} // namespace

double ReadLeadingNumber(std::string_view text)
{
    std::string number; // the characters taken, without blanks
    size_t i = 0;
    auto skipBlanks = [&] {
        while (i < text.size() && IsBlank(text[i])) {
            ++i;
        }
    };
    skipBlanks();
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        number += text[i++];
    }
    bool digits = false;
    bool point = false;
    // Blanks are skipped before every character, and a second point ends the number, so " 1 2.5.7"
    // takes "12.5".
    for (;; ++i) {
        skipBlanks();
        if (i >= text.size()) {
            break;
        }
        if (IsDigit(text[i])) {
            number += text[i];
            digits = true;
        } else if (text[i] == '.' && !point) {
            number += '.';
            point = true;
        } else {
            break;
        }
    }
    if (!digits) {
        return 0.0;
    }
    // An exponent counts only when at least one digit follows it.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E' || text[i] == 'd' || text[i] == 'D')) {
        size_t j = i + 1;
        // "D" counts as an exponent too and is written as "e" for from_chars, so "2.5D2x" gives
        // 250. "2e" or "2e+x" stays 2, because no exponent digit follows.
        std::string exponent = "e";
        while (j < text.size() && IsBlank(text[j])) {
            ++j;
        }
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
            exponent += text[j++];
        }
        bool expDigits = false;
        for (; j < text.size(); ++j) {
            if (IsDigit(text[j])) {
                exponent += text[j];
                expDigits = true;
            } else if (!IsBlank(text[j])) {
                break;
            }
        }
        if (expDigits) {
            number += exponent;
        }
    }
    // from_chars ignores the process locale, so "1.5" is one and a half everywhere.
    const char* first = number.data();
    if (*first == '+') {
        ++first; // from_chars takes no plus sign
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(first, number.data() + number.size(), value);
    if (error == std::errc::result_out_of_range) {
        return *first == '-' ? -HUGE_VAL : HUGE_VAL;
    }
    return value;
}

int32_t RoundToInt32(double value)
{
    // 2.5 gives 2 and 3.5 gives 4. NaN fails both comparisons below and throws as well.
    const double rounded = std::nearbyint(value); // the default mode rounds a half to even
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) {
        throw std::overflow_error("Überlauf: Die Zahl passt nicht in 32 Bit.");
    }
    return static_cast<int32_t>(rounded);
}

int32_t AnsiCodeOfFirstChar(std::string_view text)
{
    if (text.empty()) {
        return 0;
    }
    const char32_t cp = FirstCodePoint(text);
    // ASCII and U+00A0 .. U+00FF keep their code point as their Windows-1252 code, so "é" (U+00E9)
    // gives 233 at once. Other code points are looked up in the table, where index i stands for
    // byte 0x80 + i.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
        return static_cast<int32_t>(cp);
    }
    for (size_t i = 0; i < kCp1252High.size(); ++i) {
        if (kCp1252High[i] != 0 && kCp1252High[i] == cp) {
            return static_cast<int32_t>(0x80 + i);
        }
    }
    return '?';
}

int32_t SeparatorCodeOf(std::string_view codeText)
{
    // "9" gives 9 and "32" gives 32. "," reads as no number, so 0, and its character code 44 is
    // taken instead. An empty code text gives 0 both ways.
    const int32_t number = RoundToInt32(ReadLeadingNumber(codeText));
    return number != 0 ? number : AnsiCodeOfFirstChar(codeText);
}

void FillSeparatorList(SeparatorList& list, std::string_view table)
{
    // An entry without "?" has an empty code text and gets code 0. An empty table, or one with a
    // trailing "|", still adds an entry with an empty name.
    for (const std::string_view entry : Split(table, '|')) {
        const std::vector<std::string_view> pieces = Split(entry, '?');
        const std::string_view codeText = pieces.size() > 1 ? pieces[1] : std::string_view();
        const int32_t code = SeparatorCodeOf(codeText);
        list.AddItem(std::string(pieces[0]));
        // NewIndex is read right after AddItem, before another entry is added. Each entry with
        // code 9 is selected in turn, so the last such entry stays selected.
        const int index = list.NewIndex();
        list.SetItemData(index, code);
        if (code == 9) {
            list.SetListIndex(index);
        }
    }
}

} // namespace lk
