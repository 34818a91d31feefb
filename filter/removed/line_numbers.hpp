// The numbers of the lines a person chose to remove, read from a file of
// their own: one number per line, or a list with a heading that names a
// column "Zeile" (the groups of similar entries, "Gruppe;Zeile;Methode;
// Inhalt", after the rows to keep were deleted in a spreadsheet; the
// removed lines numbered, "Zeile;Doublette von Zeile;Inhalt"). Without such
// a heading each line's first field is its number. Fields end at ';', ','
// or a tab; blanks and quotes around a number are no part of it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lk {

enum class LineNumbersProblem
{
    None,
    NotANumber, // at line, text is what stands there
    Zero,       // at line
    Empty,      // no number at all
};

struct LineNumbers
{
    std::vector<uint64_t> numbers; // ascending, each once
    LineNumbersProblem problem = LineNumbersProblem::None;
    uint64_t line = 0; // of the file, from 1, where the problem is
    std::string text;
};

// Reads the file's bytes: UTF-8 or Windows-1252, UTF-16 with its mark, lines
// ended by CR LF, LF or CR.
LineNumbers ReadLineNumbers(std::string_view bytes);

} // namespace lk
