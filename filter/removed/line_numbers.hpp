// The numbers of the lines a person chose to remove, read from a file of
// their own: one bare number per line, or a list with a heading that names a
// column "Zeile" (the groups of similar entries, "Gruppe;Zeile;Methode;
// Inhalt", after the rows to keep were deleted in a spreadsheet; the
// removed lines numbered, "Zeile;Doublette von Zeile;Inhalt"). A list is read
// as those files are written: its fields part at the first of ';', ',' or a
// tab the heading holds, its records end at its line end (found as a list's
// is), and a field that begins with a quote runs to the closing quote, line
// ends and all (a quote never closed is none). Where the heading names a
// column "Inhalt", each record tells what its line held: the raw rest of the
// record from that field on when it is the last column (a list's line is
// written there as it stands, its own separators and quotes with it), else
// the field's text. A file of bare numbers holds nothing else: "1,2" or
// "2;junk" is no number, and a first line that is neither a number nor a
// heading with "Zeile" (the groups with their heading deleted) is refused.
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
    NoHeading,  // the first line, at line, is neither a number nor a heading with "Zeile"
    Empty,      // no number at all
};

struct LineNumbers
{
    // Ascending. Without contents each once; with them a number stands once
    // for every different content it was named with.
    std::vector<uint64_t> numbers;
    // With an "Inhalt" column: what each of numbers, in the same order, held
    // when it was chosen; empty without one.
    std::vector<std::string> contents;
    LineNumbersProblem problem = LineNumbersProblem::None;
    uint64_t line = 0; // of the file, from 1, where the problem is
    std::string text;
};

// Reads the file's bytes: UTF-8 or Windows-1252, UTF-16 with its mark (then
// the contents are UTF-8, as a run reads such a list), lines ended by CR LF,
// LF or CR.
LineNumbers ReadLineNumbers(std::string_view bytes);

} // namespace lk
