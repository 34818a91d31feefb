// How one key value (a whole line, a first column or a chosen field, as
// decoded text) becomes what is compared, in this order: NFC, lower case
// unless case counts, umlauts, accents, punctuation, blanks.
#pragma once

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
    KeyValueForm(const ValueRules& rules, NoTable) : rules_(rules) {}
    void AppendAny(std::string_view value, std::string& out) const;

    ValueRules rules_;
    std::array<Mapped, 256> latin1_{};
};

} // namespace lk
