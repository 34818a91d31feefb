// Qt-free logic of the key rules in the window: the first line a list's
// columns are read from, and the line that shows the rules.
#include "app/core/first_line.hpp"
#include "app/core/rules_summary.hpp"

#include <gtest/gtest.h>

#include <string>

namespace lk {
namespace {

// Each case hands the start of a file to FirstLineOf and expects the bytes of its first line and
// whether they are UTF-8. A lone CR, a lone LF or CR LF ends the line, but in a list that uses CR
// LF a CR on its own does not, so "a\rb\r\nc" gives "a\rb". A UTF-8 mark is dropped. Windows-1252
// bytes give utf8 false. UTF-16 text with its mark comes back as UTF-8, so the UTF-16 ä becomes C3
// A4.
TEST(FirstLine, IsReadAndDecodedAsTheRunReadsIt)
{
    using namespace std::string_literals;
    const struct
    {
        const char* name;
        std::string start;
        std::string line;
        // True when the expected line is UTF-8; false for a Windows-1252 line such as "Stra\xDF"
        // "e;Ort".
        bool utf8;
    } cases[] = {
        {"CR LF", "Name;PLZ\r\nAnna;1\r\n", "Name;PLZ", true},
        {"LF", "Name;PLZ\nAnna;1\n", "Name;PLZ", true},
        {"CR alone", "Name;PLZ\rAnna;1\r", "Name;PLZ", true},
        {"a CR before the LF ends no line in a list with CR LF", "a\rb\r\nc", "a\rb", true},
        {"one line, no end", "Name;PLZ", "Name;PLZ", true},
        {"empty file", "", "", true},
        {"UTF-8 mark set aside",
         "\xEF\xBB\xBFStra\xC3\x9F"
         "e;Ort\r\n",
         "Stra\xC3\x9F"
         "e;Ort",
         true},
        {"Windows-1252 line",
         "Stra\xDF"
         "e;Ort\r\nx",
         "Stra\xDF"
         "e;Ort",
         false},
        {"UTF-8 line of a list with Windows-1252 further on", "M\xC3\xBCller\r\nM\xFCller",
         "M\xC3\xBCller", true},
        {"UTF-16 LE as UTF-8", "\xFF\xFEN\0;\0\xE4\0\r\0\n\0x\0"s, "N;\xC3\xA4", true},
        {"UTF-16 BE as UTF-8", "\xFE\xFF\0N\0;\0\xE4\0\n\0x"s, "N;\xC3\xA4", true},
    };
    // The case name goes into every failure message, so a failing row can be told apart from the
    // others.
    for (const auto& c : cases) {
        // The literals that end in s are std::string, so the NUL bytes of the UTF-16 cases stay in
        // the input and are not taken as its end.
        const std::optional<FirstLine> line = FirstLineOf(c.start);
        ASSERT_TRUE(line) << c.name;
        EXPECT_EQ(line->bytes, c.line) << c.name;
        EXPECT_EQ(line->utf8, c.utf8) << c.name;
    }
}

TEST(FirstLine, NoTextAndNoFileGiveNothing)
{
    using namespace std::string_literals;
    // A start holding NUL bytes, here the signature of a zip archive, is not taken as text, and a
    // file that cannot be opened gives no line either.
    EXPECT_FALSE(FirstLineOf("PK\3\4\0\0"s));
    EXPECT_FALSE(ReadFirstLine("/nonexistent/liste.txt"));
}

// RulesSummary is empty with no rules and when only caseSensitive and multiColumn are set.
// Otherwise it starts with "Regeln: " and joins the rules that are on with " · ".
TEST(RulesSummary, NamesEachRuleThatIsOnAndNothingWithoutRules)
{
    EXPECT_EQ(RulesSummary({}), "");
    FilterOptions designed;
    designed.caseSensitive = true;
    designed.multiColumn = true;
    EXPECT_EQ(RulesSummary(designed), "") << "the designed options show in their own controls";

    FilterOptions all;
    all.header = true;
    all.keyColumns = {"E-Mail", "3"};
    all.foldUmlauts = true;
    all.ignoreBlanks = true;
    all.ignoreAccents = true;
    all.ignorePunctuation = true;
    all.keep = KeepRule::Last;
    // One key column is "Spalte", several are "Spalten". The ignore options share a single "ohne",
    // and the keep rule comes last.
    EXPECT_EQ(RulesSummary(all), "Regeln: Kopfzeile · Spalten E-Mail, 3 · ä = ae · ohne "
                                 "Leerzeichen, Akzente, Satzzeichen · es bleibt die letzte Zeile");

    FilterOptions some;
    some.keyColumns = {"2"};
    some.ignoreAccents = true;
    some.keep = KeepRule::UniqueOnly;
    EXPECT_EQ(RulesSummary(some), "Regeln: Spalte 2 · ohne Akzente · nur einmalige Einträge");

    // Other lists by their names, however many: a block list is never
    // matched against unseen.
    FilterOptions others;
    others.excludeLists = {"/daten/sperre.csv"};
    // Each other list is named by its file name alone. With two or more, their count comes first.
    EXPECT_EQ(RulesSummary(others), "Regeln: abgeglichen mit „sperre.csv“");
    others.excludeLists.push_back("alt.txt");
    others.header = true;
    EXPECT_EQ(RulesSummary(others),
              "Regeln: abgeglichen mit 2 anderen Listen: „sperre.csv“, „alt.txt“ · Kopfzeile");
}

} // namespace
} // namespace lk
