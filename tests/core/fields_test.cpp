/*
 * Table-driven checks of SplitFields, which cuts a line into fields at a separator byte and
 * honours quoting. A quote starts quoting only at the start of a field. Inside quotes, a doubled
 * quote yields one quote, and text after the closing quote joins the value. A field whose quote
 * never closes is kept raw to the line end, separators included. All other bytes pass through
 * unchanged.
 */
#include "filter/keys/key_fields.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lk {
namespace {

// One row of the table; name goes into the failure message so that a failing row can be
// identified.
struct FieldsCase
{
    const char* name;
    std::string line;
    char separator;
    std::vector<std::string> fields;
};

TEST(SplitFields, ReadsFieldsAsSpreadsheetExportsWriteThem)
{
    // In the boundary row the separators sit at offsets 15, 32, 33 and 65. Offset 15 is the last
    // byte of the first sixteen and 32 the first of the third. The trailing one yields an empty
    // last field.
    const FieldsCase cases[] = {
        {"no separator: one field", "Anna Berg", ';', {"Anna Berg"}},
        {"empty line: one empty field", "", ';', {""}},
        {"plain fields", "Anna;Berg;Köln", ';', {"Anna", "Berg", "Köln"}},
        {"empty fields at both ends and between", ";a;;", ';', {"", "a", "", ""}},
        {"tab separates, blanks stay", " a \t b ", '\t', {" a ", " b "}},
        {"separator inside quotes", "\"Berg; Anna\";Köln", ';', {"Berg; Anna", "Köln"}},
        {"doubled quote is one quote", "\"sagt \"\"ja\"\"\";x", ';', {"sagt \"ja\"", "x"}},
        {"empty quoted field", "\"\";x", ';', {"", "x"}},
        {"text after the closing quote follows the value",
         "\"Berg\" jun.;x",
         ';',
         {"Berg jun.", "x"}},
        {"quoted last field", "a;\"b;c\"", ';', {"a", "b;c"}},
        {"unclosed quote runs to the line end as it stands",
         "a;\"Berg;Köln",
         ';',
         {"a", "\"Berg;Köln"}},
        {"unclosed after a doubled quote", "\"a\"\";b", ';', {"\"a\"\";b"}},
        {"quote inside a field is an ordinary byte", "a\"b;c", ';', {"a\"b", "c"}},
        {"quoted field in a tab list", "\"x\ty\"\tz", '\t', {"x\ty", "z"}},
        {"Windows-1252 bytes pass through", "M\xfcller;\"\xe4\"", ';', {"M\xfcller", "\xe4"}},
        // Separators are looked for sixteen bytes at a time.
        {"a field of sixteen bytes", "abcdefghijklmnop;q", ';', {"abcdefghijklmnop", "q"}},
        {"separators at the edges of sixteens",
         "abcdefghijklmno;qrstuvwxyzabcdef;;" + std::string(31, 'x') + ";",
         ';',
         {"abcdefghijklmno", "qrstuvwxyzabcdef", "", std::string(31, 'x'), ""}},
        {"no separator in the first sixteens",
         std::string(40, 'y') + ";z",
         ';',
         {std::string(40, 'y'), "z"}},
    };
    for (const FieldsCase& c : cases) {
        // EXPECT instead of ASSERT lets the loop go on, so every failing row shows up in one run.
        EXPECT_EQ(SplitFields(c.line, c.separator), c.fields) << c.name;
    }
}

} // namespace
} // namespace lk
