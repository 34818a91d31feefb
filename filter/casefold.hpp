// Lower-case mapping of keys for runs that ignore case.
#pragma once

#include <string>
#include <string_view>

namespace lk {

enum class CaseMapping
{
    Utf8,        // the file is valid UTF-8: Unicode's simple lowercase mapping per code point
    Windows1252, // any other file: A-Z, À-Þ except ×, Š Œ Ž Ÿ, byte for byte
};

bool IsValidUtf8(std::string_view text);

// The mapping for a whole file's content.
CaseMapping ChooseCaseMapping(std::string_view content);

// The byte-for-byte lower-case table of a mapping. For Utf8 it is only
// valid for ASCII bytes (below 0x80).
const unsigned char* LowerByteTable(CaseMapping mapping);

// Writes the lower-case form of key into out (replacing its content).
void FoldCase(std::string_view key, CaseMapping mapping, std::string& out);

} // namespace lk
