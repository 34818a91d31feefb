// Lower-case mapping of keys for runs that ignore case.
#pragma once

#include "filter/lines/utf8_valid.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace lk {

enum class CaseMapping
{
    Utf8,        // valid UTF-8: Unicode's simple lowercase mapping per code point, in NFC
                 // before and after, so that composed and decomposed spellings are one key
    Windows1252, // any other file: A-Z, À-Þ except ×, Š Œ Ž Ÿ, byte for byte
};

// How a line of a list that is not UTF-8 as a whole is lower-cased: as UTF-8
// when it is valid UTF-8 and holds a byte from 0x80 on, otherwise as
// Windows-1252 (for ASCII the two agree). A stray byte elsewhere in the list
// thus changes nothing about how the other lines compare.
CaseMapping LineCaseMapping(std::string_view line);

// Where the first byte from 0x80 on stands in text; text.size() for none.
size_t FirstHighByte(std::string_view text);

// Whether line is ASCII or valid UTF-8: read as UTF-8 either way, as ASCII
// reads alike in Windows-1252. One look where LineCaseMapping and a look for
// bytes to decode would take two.
bool ReadsAsUtf8Text(std::string_view line);

// Appends the lower case of key, the start of line, in a list whose lines are
// lower-cased by their own bytes (LineCaseMapping), and returns whether what
// it appended holds a byte from 0x80 on. ASCII is lower-cased alike either
// way, so only a key with other bytes needs the rest of its line looked at.
// likely is the mapping of the last such line, tried first (lists mostly hold
// lines of one kind); it becomes this line's.
bool AppendFoldedCaseByLine(std::string_view key, std::string_view line, std::string& out,
                            CaseMapping& likely);

// Lower-cases UTF-8 text of ASCII and Latin-1 (two-byte sequences led by C2
// or C3) from in to out, at most n bytes, sixteen at a time where it can:
// stops before the first byte that is neither and before a sequence that n
// cuts. Returns how many bytes it lower-cased. A line of such bytes only is
// valid UTF-8 and NFC, and its lower case is these bytes, as AppendFoldedCase
// and AppendFoldedCaseByLine give it: a run of many short lines is
// lower-cased in one go instead of line by line.
size_t FoldLatin1Text(const unsigned char* in, size_t n, char* out);

// Whether text, which begins with a byte from 0x80 on, may begin with UTF-8:
// a lead byte and a continuation byte. A Windows-1252 letter mostly fails
// that at once (ü is 0xFC, ä 0xE4 with no continuation byte after it).
inline bool MayStartUtf8(std::string_view text)
{
    const auto lead = static_cast<unsigned char>(text[0]);
    return lead >= 0xC2 && lead <= 0xF4 && text.size() > 1 &&
           (static_cast<unsigned char>(text[1]) & 0xC0) == 0x80;
}

// The byte-for-byte lower-case table of a mapping. For Utf8 it is only
// valid for ASCII bytes (below 0x80).
const unsigned char* LowerByteTable(CaseMapping mapping);

// Writes the lower-case form of key into out (replacing its content).
void FoldCase(std::string_view key, CaseMapping mapping, std::string& out);

// Appends the lower-case form of key to out.
void AppendFoldedCase(std::string_view key, CaseMapping mapping, std::string& out);

} // namespace lk
