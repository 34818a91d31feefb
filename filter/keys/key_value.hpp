// How one key value (a whole line, a first column or a chosen field, as
// decoded text) becomes what is compared, in this order: NFC, lower case
// unless case counts, umlauts, accents, punctuation, blanks.
#pragma once

#include "filter/keys/ascii_sixteens.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lk {

struct ValueRules
{
    bool foldCase = false;
    bool blanks = false;
    bool umlauts = false;
    bool accents = false;
    bool punctuation = false;
};

class KeyValueForm
{
public:
    explicit KeyValueForm(const ValueRules& rules);

    // Appends the comparable form of value, valid UTF-8.
    void Append(std::string_view value, std::string& out) const;

    // The bytes WriteLatin1 may write past the form it returns.
    static constexpr size_t kSlack = 16;

    // Writes the comparable form of value to to, which has room for
    // value.size() + kSlack bytes, and returns where it ends: the form of
    // ASCII and Latin-1 is never longer than the value. nullptr when value
    // holds anything else; then Append takes it.
    char* WriteLatin1(std::string_view value, char* to) const;

    // Whether WriteLatin1 takes the ASCII text between other bytes sixteen
    // bytes at a time with SSSE3, where the processor has it: asked of the
    // processor once per form.
    bool PacksSixteens() const { return packs_; }

    // Whether forms made from now on may pack with SSSE3 (the default) or
    // go with SSE2 alone, as any processor of this build can: so that tests
    // check both ways on a processor that has both.
    static void AllowPackedSixteens(bool allow);

private:
    // Text of ASCII and Latin-1 only is NFC, and every rule but the blanks
    // maps each of its code points on its own: a table does it.
    struct Mapped
    {
        char bytes[2];  // a blank's: a space
        uint8_t length; // 0: the code point is dropped, or is a blank
        uint8_t blank;  // 1: a blank, with blanks ignored
    };
    struct NoTable
    {
    };
    struct Steps;
    KeyValueForm(const ValueRules& rules, NoTable) : rules_(rules) {}
    void AppendAny(std::string_view value, std::string& out) const;
    void ClassifyAscii();

    ValueRules rules_;
    std::array<Mapped, 256> latin1_{};
    AsciiClasses ascii_;
    bool packs_ = false;
};

} // namespace lk
