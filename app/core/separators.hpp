// The separator choice of the main window: the table of separators and how it
// is read into the drop-down list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lk {

// Entries "name?code" joined by "|". A code is a decimal character code or the
// character itself.
inline constexpr std::string_view kSeparatorTable =
    "Tabulator?9|Komma?,|Semikolon?;|Doppelpunkt?:|Leerzeichen?32";

// The few operations of a drop-down list that filling it needs.
class SeparatorList
{
public:
    virtual ~SeparatorList() = default;
    virtual void AddItem(const std::string& text) = 0; // at the end of the list
    virtual int NewIndex() const = 0;                  // index of the entry added last
    virtual void SetItemData(int index, int32_t data) = 0;
    virtual void SetListIndex(int index) = 0; // makes that entry the selected one
};

// The number at the start of text, read the classic BASIC way: blanks (space,
// tab, line feed) are passed over anywhere, an optional sign, digits, one
// decimal point and an exponent ("E" or "D") are taken, and reading stops at
// the first character that cannot continue the number. A text that does not
// begin with a number gives 0.
double ReadLeadingNumber(std::string_view text);

// value rounded to the nearest integer, a half to the even neighbour. Throws
// std::overflow_error when the result does not fit into 32 bits.
int32_t RoundToInt32(double value);

// The code of the first character of text in the Windows-1252 code page (the
// code page of the lists the program filters); the text is UTF-8. A character
// the code page lacks gives '?', an empty text 0.
int32_t AnsiCodeOfFirstChar(std::string_view text);

// The character code a table entry's code text stands for: its number when it
// reads as one other than 0, else the code of its first character.
int32_t SeparatorCodeOf(std::string_view codeText);

// Adds every entry of table to list in table order, with its character code as
// item data, and selects the tab entry (code 9). Does not empty the list first.
void FillSeparatorList(SeparatorList& list, std::string_view table = kSeparatorTable);

} // namespace lk
