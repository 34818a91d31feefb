/*
 * Tests the text helpers on tables of edge inputs. FillPlaceholders puts numbered arguments into a
 * template. UnescapeText and EscapeText turn backslash sequences into characters and back, and
 * FormatMessageText is checked to apply both. The small helpers and the overflow-checked Increment
 * close the file.
 */
#include "kobaltsammlung/text.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace lk {
namespace {

// Values fill slots 0 upward in the order given; the test at 290 passes ten, so %1 reads slot 0
// and %10 reads slot 9.
TemplateArgs Args(std::initializer_list<std::string> values)
{
    TemplateArgs args;
    size_t i = 0;
    for (const auto& v : values) {
        args[i++] = v;
    }
    return args;
}

struct FillCase
{
    const char* templ;
    const char* expected;
};

TEST(FillPlaceholders, Table)
{
    // Slots 4 to 9 are left empty and only the tenth is set, so both %10 and the removal of an
    // empty placeholder can be checked.
    const TemplateArgs args = Args({"eins", "zwei", "drei", "", "", "", "", "", "", "zehn"});
    // A second digit is taken only when it makes 10. "%11" gives the first argument then "1",
    // "%100" gives the tenth then "0", and %0, %a and a lone % stay as written.
    const FillCase cases[] = {
        {"%10", "zehn"},
        {"%1", "eins"},
        {"%11", "eins1"},  // not a placeholder 11
        {"%100", "zehn0"}, // the tenth, then a digit
        {"%2 und %2", "zwei und zwei"},
        {"%4", ""},       // empty argument removes the placeholder
        {"100%", "100%"}, // percent sign at the end
        {"%0 %a % x", "%0 %a % x"},
        {"%%1", "%eins"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FillPlaceholders(c.templ, args), c.expected) << c.templ;
    }
}

TEST(FillPlaceholders, InsertedTextIsNeverSearchedAgain)
{
    // A path holding "%2" must come out as it went in, not with a count inside.
    const TemplateArgs args = Args({"/daten/100%2.txt", "17", "4"});
    EXPECT_EQ(FillPlaceholders("Datei %1: %2 Einträge, %3 Doubletten", args),
              "Datei /daten/100%2.txt: 17 Einträge, 4 Doubletten");
    // The tenth argument is itself "%1" and comes out unchanged, so inserted text is not scanned
    // for placeholders.
    EXPECT_EQ(FillPlaceholders("%10", Args({"x", "", "", "", "", "", "", "", "", "%1"})), "%1");
}

TEST(UnescapeText, Table)
{
    // Upper and lower case act alike: n and N give a carriage return, L a line feed, t a tab and h
    // a quote. Other letters just lose the backslash, a trailing backslash vanishes and a doubled
    // one gives one.
    const FillCase cases[] = {
        {"a\\nb", "a\rb"},      {"\\N\\L", "\r\n"},   {"\\t\\T", "\t\t"},
        {"\\h\\H", "\"\""},     {"\\x\\Q\\a", "xQa"}, {"Ende\\", "Ende"},
        {"\\\\n", "\\n"},       {"\\\\\\\\", "\\\\"}, {"", ""},
        {"Gr\\ü\\ße", "Grüße"}, // a backslash before a multi-byte letter drops only itself
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UnescapeText(c.templ), c.expected) << c.templ;
    }
}

TEST(EscapeText, EscapesTheFiveCharactersAndRoundTrips)
{
    EXPECT_EQ(EscapeText("C:\\Daten\\liste.txt"), "C:\\\\Daten\\\\liste.txt");
    EXPECT_EQ(EscapeText("\r\n"), "\\N\\L");
    EXPECT_EQ(EscapeText("a\"b\tc"), "a\\Hb\\Tc");
    EXPECT_EQ(EscapeText("/home/anna/Kunden 2024.txt"), "/home/anna/Kunden 2024.txt");
    const std::string samples[] = {
        "", "\\", "\\\\n", "a\r\nb\t\"c\\", "ÄÖÜ\\ß", std::string("\0\\\0", 3)};
    for (const std::string& s : samples) {
        EXPECT_EQ(UnescapeText(EscapeText(s)), s);
    }
}

TEST(FormatMessageText, CompletionMessageQuotesThePathAndBreaksLines)
{
    const std::string t =
        "Fertig: Die Datei \\h%1\\h wurde komplett gefiltert.\\n\\nAktueller Status: "
        "%2 Einträge insgesamt, %3 Doubletten gefunden und entfernt.";
    // The path is escaped first, so its backslash survives the unescape step and its "%2" stays
    // literal.
    EXPECT_EQ(FormatMessageText(t, EscapeText("/tmp/a\\b %2.txt"), "5", "2"),
              "Fertig: Die Datei \"/tmp/a\\b %2.txt\" wurde komplett gefiltert.\r\r"
              "Aktueller Status: 5 Einträge insgesamt, 2 Doubletten gefunden und entfernt.");
    // Unescaped, a path is altered by the escape step.
    EXPECT_EQ(FormatMessageText("%1", "C:\\Daten\\liste.txt"), "C:Daten\niste.txt");
}

TEST(SmallHelpers, EncloseAndChooseText)
{
    EXPECT_EQ(Enclose("key", "\r"), "\rkey\r");
    EXPECT_EQ(Enclose("", "\r"), "\r\r");
    // Any nonzero choice, negative included, picks the first text; only zero picks the second.
    EXPECT_EQ(ChooseText("a", -1, "b"), "a");
    EXPECT_EQ(ChooseText("a", 1, "b"), "a");
    EXPECT_EQ(ChooseText("a", 0, "b"), "b");
}

TEST(Increment, CountsAndRefusesToOverflow)
{
    int32_t c = 0;
    EXPECT_EQ(Increment(c), IncrementResult::Ok);
    EXPECT_EQ(c, 1);
    c = -1;
    EXPECT_EQ(Increment(c), IncrementResult::Ok);
    EXPECT_EQ(c, 0);
    c = std::numeric_limits<int32_t>::max();
    EXPECT_EQ(Increment(c), IncrementResult::Overflow);
    EXPECT_EQ(c, std::numeric_limits<int32_t>::max());
}

} // namespace
} // namespace lk
