// The numbers of the lines a person chose to remove, in each shape a file of
// them comes in.
#include "filter/lines/encoding.hpp"
#include "filter/removed/line_numbers.hpp"

#include <gtest/gtest.h>

namespace lk {
namespace {

TEST(LineNumbers, ReadsEveryShape)
{
    struct Case
    {
        std::string label;
        std::string bytes;
        std::vector<uint64_t> numbers;
    };
    const std::string utf16 =
        "\xFF\xFE" +
        Utf8ToUtf16("Gruppe;Zeile;Methode;Inhalt\r\n1;7;Klang;a\r\n", ListEncoding::Utf16Le);
    const Case cases[] = {
        {"one number per line", "5\n3\n\n12\n", {3, 5, 12}},
        {"CR alone, blanks, quotes", " 4 \r\"9\"\r", {4, 9}},
        {"each once", "2\n2\n1\n", {1, 2}},
        {"the groups of similar entries",
         "Gruppe;Zeile;Methode;Inhalt\r\n1;3;Wörter;Meier; Hans\r\n2;8;Klang;x;y\r\n",
         {3, 8}},
        {"a spreadsheet's commas and case", "gruppe,ZEILE,Methode,Inhalt\n1,11,Klang,a\n", {11}},
        {"the removed lines numbered", "Zeile;Doublette von Zeile;Inhalt\n6;2;a\n7;;b\n", {6, 7}},
        {"the first field without a heading", "4;Meier\n2;Schmidt\n", {2, 4}},
        {"UTF-16 with its mark", utf16, {7}},
        {"a UTF-8 mark",
         "\xEF\xBB\xBF"
         "3\n",
         {3}},
    };
    for (const Case& c : cases) {
        const LineNumbers read = ReadLineNumbers(c.bytes);
        EXPECT_EQ(read.problem, LineNumbersProblem::None) << c.label;
        EXPECT_EQ(read.numbers, c.numbers) << c.label;
    }
}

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
        {"2.5\n", LineNumbersProblem::NotANumber, 1, "2.5"},
        {"99999999999999999999999\n", LineNumbersProblem::NotANumber, 1, "99999999999999999999999"},
        {"Gruppe;Zeile;Methode\n1\n", LineNumbersProblem::NotANumber, 2, "1"},
        {"", LineNumbersProblem::Empty, 0, ""},
        {"\n \n", LineNumbersProblem::Empty, 0, ""},
        {"Gruppe;Zeile;Methode;Inhalt\r\n", LineNumbersProblem::Empty, 0, ""},
    };
    for (const Case& c : cases) {
        const LineNumbers read = ReadLineNumbers(c.bytes);
        EXPECT_EQ(read.problem, c.problem) << c.bytes;
        EXPECT_EQ(read.line, c.line) << c.bytes;
        EXPECT_EQ(read.text, c.text) << c.bytes;
    }
}

} // namespace
} // namespace lk
