// The numbers of the lines a person chose to remove, in each shape a file of
// them comes in, with what their lines held where the file tells it.
#include "filter/lines/encoding.hpp"
#include "filter/removed/line_numbers.hpp"

#include <gtest/gtest.h>

namespace lk {
namespace {

TEST(LineNumbers, ReadsEveryShape)
{
    // The label is only for failure output; an empty contents vector means the file has no content
    // column, so nothing but numbers comes back.
    struct Case
    {
        std::string label;
        std::string bytes;
        std::vector<uint64_t> numbers;
        std::vector<std::string> contents;
    };
    // The UTF-16 case is a groups file passed through Utf8ToUtf16 with the little-endian byte
    // order mark in front. The reader must recognise the encoding from that mark before it can
    // match the heading.
    const std::string utf16 =
        "\xFF\xFE" +
        Utf8ToUtf16("Gruppe;Zeile;Methode;Inhalt\r\n1;7;Klang;a\r\n", ListEncoding::Utf16Le);
    // In the groups shape the content is everything after the fourth field, separators and quotes
    // included, up to the line end. A quoted field's line break does not end a groups line, while
    // an unclosed quote ends at the line break as usual. When the content column is not last, only
    // that field's unquoted text is taken, with doubled quotes halved. Headings match in any case
    // and with commas as well as semicolons, and a UTF-8 mark is skipped.
    const Case cases[] = {
        {"one number per line", "5\n3\n\n12\n", {3, 5, 12}, {}},
        {"CR alone, blanks, quotes", " 4 \r\"9\"\r", {4, 9}, {}},
        {"each once", "2\n2\n1\n", {1, 2}, {}},
        {"the groups of similar entries, each line as it stands",
         "Gruppe;Zeile;Methode;Inhalt\r\n1;3;Wörter;Meier; Hans\r\n2;8;Klang;x;\"y\"\r\n",
         {3, 8},
         {"Meier; Hans", "x;\"y\""}},
        {"a quoted field's line break is no line end of the groups, a quote never closed none",
         "Gruppe;Zeile;Methode;Inhalt\r\n1;2;Tippfehler;Maier;\"Hauptstr. 1\n2. OG\";5\r\n"
         "1;3;Tippfehler;Maier;\"Hauptstr. 1\r\n",
         {2, 3},
         {"Maier;\"Hauptstr. 1\n2. OG\";5", "Maier;\"Hauptstr. 1"}},
        {"a quote that closes in no line", "Zeile;Inhalt\n4;\"a\n5;b\n", {4, 5}, {"\"a", "b"}},
        {"nor, in quotes, of a spreadsheet's LF list",
         "Gruppe;Zeile;Methode;Inhalt\n1;2;Tippfehler;Maier;\"Hauptstr. 1\n2. OG\";5\n",
         {2},
         {"Maier;\"Hauptstr. 1\n2. OG\";5"}},
        {"a spreadsheet's commas and case",
         "gruppe,ZEILE,Methode,Inhalt\n1,11,Klang,a\n",
         {11},
         {"a"}},
        {"the removed lines numbered",
         "Zeile;Doublette von Zeile;Inhalt\n6;2;a\n7;;b\n",
         {6, 7},
         {"a", "b"}},
        {"the content not last: the field's text",
         "Inhalt;Zeile\n\"a;\"\"b\"\"\";4\n",
         {4},
         {"a;\"b\""}},
        {"no content column", "Gruppe;Zeile;Methode\n1;4;Klang\n\n", {4}, {}},
        {"one line named with two contents", "Zeile;Inhalt\n3;a\n3;b\n3;a\n", {3, 3}, {"a", "b"}},
        {"UTF-16 with its mark", utf16, {7}, {"a"}},
        {"a UTF-8 mark",
         "\xEF\xBB\xBF"
         "3\n",
         {3},
         {}},
    };
    // A problem other than None in any accepted shape fails with that case's label, so each broken
    // shape names itself.
    for (const Case& c : cases) {
        const LineNumbers read = ReadLineNumbers(c.bytes);
        EXPECT_EQ(read.problem, LineNumbersProblem::None) << c.label;
        EXPECT_EQ(read.numbers, c.numbers) << c.label;
        EXPECT_EQ(read.contents, c.contents) << c.label;
    }
}

// A file that is rejected reports the kind of problem, the one-based line where it was found and
// that line's text. It never reports any numbers, so a caller cannot act on part of a list.
TEST(LineNumbers, NamesWhatIsWrong)
{
    struct Case
    {
        std::string bytes;
        LineNumbersProblem problem;
        uint64_t line;
        std::string text;
    };
    const Case cases[] = {
        {"3\n0\n", LineNumbersProblem::Zero, 2, ""},
        {"3\nvier\n", LineNumbersProblem::NotANumber, 2, "vier"},
        {"3\n-1\n", LineNumbersProblem::NotANumber, 2, "-1"},
        {"3\n2.5\n", LineNumbersProblem::NotANumber, 2, "2.5"},
        {"3\n99999999999999999999999\n", LineNumbersProblem::NotANumber, 2,
         "99999999999999999999999"},
        {"2.5\n", LineNumbersProblem::NoHeading, 1, "2.5"},
        // Nothing beside a bare number: not its first field, nor the group's.
        {"3\n1,2\n", LineNumbersProblem::NotANumber, 2, "1,2"},
        {"3\n2;junk\n", LineNumbersProblem::NotANumber, 2, "2;junk"},
        {"1,2\n", LineNumbersProblem::NoHeading, 1, "1,2"},
        {"\n4;Meier\n2;Schmidt\n", LineNumbersProblem::NoHeading, 2, "4;Meier"},
        // The groups with their heading deleted: group numbers are no lines.
        {"1;4;Wörter;Hans Meier\r\n2;2;Klang;Otto Schmidt\r\n", LineNumbersProblem::NoHeading, 1,
         "1;4;Wörter;Hans Meier"},
        {"Name;Ort\nMeier;Köln\n", LineNumbersProblem::NoHeading, 1, "Name;Ort"},
        {"Gruppe;Zeile;Methode\n1\n", LineNumbersProblem::NotANumber, 2, "1"},
        {"Zeile;Inhalt\n;x\n", LineNumbersProblem::NotANumber, 2, ";x"},
        {"", LineNumbersProblem::Empty, 0, ""},
        {"\n \n", LineNumbersProblem::Empty, 0, ""},
        {"Gruppe;Zeile;Methode;Inhalt\r\n", LineNumbersProblem::Empty, 0, ""},
    };
    // The stream operand is the raw bytes, since these cases carry no label.
    for (const Case& c : cases) {
        const LineNumbers read = ReadLineNumbers(c.bytes);
        EXPECT_EQ(read.problem, c.problem) << c.bytes;
        EXPECT_EQ(read.line, c.line) << c.bytes;
        EXPECT_EQ(read.text, c.text) << c.bytes;
        EXPECT_TRUE(read.numbers.empty()) << c.bytes;
    }
}

} // namespace
} // namespace lk
