// A key value's form takes a fast way for text of ASCII and Latin-1 (sixteen
// plain bytes at a time, the rest byte by byte through a table) and the long
// way through ICU for anything else. Both must give what the reference model
// gives, wherever a blank, a dropped sign or a letter beyond Latin-1 falls
// against the sixteens.
#include "filter/keys/casefold.hpp"
#include "filter/keys/key_fields.hpp"
#include "filter/keys/key_value.hpp"
#include "support/reference_filter.hpp"
#include "support/sixteen_steps.hpp"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace lk {
namespace {

FilterOptions OptionsOf(const ValueRules& r)
{
    FilterOptions o;
    o.caseSensitive = !r.foldCase;
    o.ignoreBlanks = r.blanks;
    o.foldUmlauts = r.umlauts;
    o.ignoreAccents = r.accents;
    o.ignorePunctuation = r.punctuation;
    return o;
}

// Values mostly of ASCII words, so that whole sixteens of plain bytes occur,
// with blanks, punctuation, Latin-1 and other letters strewn in.
std::string RandomValue(std::mt19937& random, bool latin1Only)
{
    static const std::vector<std::string> rare = {
        " ",        "  ",       "\t",       " \t ",     ".",        "-",        "@",
        ";",        "$",        "+",        "\"",       "\xC3\xA4", "\xC3\x9C", "\xC3\x9F",
        "\xC3\xA9", "\xC3\x89", "\xC2\xA0", "\xC2\xBB", "\xC3\xB8", "\xC3\x97", "\xC2\xB5",
        "\xC3\xBF", "_",        "(",        "!?",       "~",        "\x7F",     "\x01",
        " . ",      "...",      "-\t-",     "^`|",      ". .",      "\\"};
    static const std::vector<std::string> beyond = {"\xE2\x80\x83", "u\xCC\x88", "\xE1\xBA\x9E",
                                                    "\xC5\x81", "\xE2\x80\x94"};
    static const std::string letters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string value;
    const size_t length = random() % 72;
    while (value.size() < length) {
        const unsigned pick = random() % 16;
        if (pick < 11) {
            value += letters[random() % letters.size()];
        } else if (pick < 15 || latin1Only) {
            value += rare[random() % rare.size()];
        } else {
            value += beyond[random() % beyond.size()];
        }
    }
    return value;
}

TEST(KeyValueForm, FastAndLongWaysAgreeWithTheModel)
{
    std::mt19937 random(24);
    for (int rules = 0; rules < 64; ++rules) {
        // Both ways of the sixteens, SSE2's alone and the packing one.
        const test::SixteenSteps steps((rules & 32) == 0);
        const ValueRules r{(rules & 1) != 0, (rules & 2) != 0, (rules & 4) != 0, (rules & 8) != 0,
                           (rules & 16) != 0};
        const FilterOptions options = OptionsOf(r);
        const KeyValueForm form(r);
        if ((rules & 32) != 0) {
            EXPECT_FALSE(form.PacksSixteens());
        }
#if defined(__SSE2__)
        else if (__builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt")) {
            EXPECT_TRUE(form.PacksSixteens());
        }
#endif
        for (int round = 0; round < 300; ++round) {
            const bool latin1Only = round % 2 == 0;
            const std::string value = RandomValue(random, latin1Only);
            SCOPED_TRACE("rules " + std::to_string(rules) + ", value \"" + value + "\"");
            const std::string expected =
                test::ReferenceValueKey(icu::UnicodeString::fromUTF8(value), options);
            std::string appended = "x";
            form.Append(value, appended);
            EXPECT_EQ(appended, "x" + expected);
            // Written in place, the fast way answers for ASCII and Latin-1 only.
            std::string room(value.size() + KeyValueForm::kSlack, '?');
            char* end = form.WriteLatin1(value, room.data());
            if (latin1Only) {
                ASSERT_NE(end, nullptr);
                EXPECT_EQ(std::string(room.data(), end), expected);
            }
        }
    }
}

TEST(KeyValueForm, BlanksAndDroppedSignsAgainstTheSixteens)
{
    // A run of blanks that starts or ends at the edge of a sixteen, a value
    // that begins or ends with blanks across one.
    const std::vector<std::string> values = {
        std::string(15, 'A') + "  " + std::string(20, 'b'),
        std::string(16, 'A') + " " + std::string(15, 'b') + " ",
        "  " + std::string(30, 'C'),
        std::string(16, ' ') + std::string(16, 'D') + std::string(16, '\t'),
        std::string(31, 'e') + "\t\t" + std::string(31, 'F'),
        "a b c d e f g h i j k l m n o p q r s t u v w x y z ",
        std::string(15, 'g') + "\xC2\xA0" + std::string(16, 'h'),
        std::string(15, 'g') + ". ." + std::string(16, 'h'),
        // Latin-1's letters go sixteen at a time with case and blanks alone:
        // a pair across the edge, at its end, at the value's end, and the
        // letters around the edges of the lower-case range (× and ß stay).
        std::string(15, 'I') + "\xC3\x9C" + std::string(16, 'j'),
        std::string(14, 'I') + "\xC3\x9C " + std::string(16, 'j'),
        std::string(17, 'K') + "\xC3\x89",
        "\xC3\x80\xC3\x89\xC3\x8E\xC3\x95\xC3\x9C\xC3\x97\xC3\x9E\xC3\x9F",
        "\xC3\x84 \xC2\xA0\xC3\x96" + std::string(12, 'l') + " \xC3\xBF",
        // Punctuation, dropped or kept: at the last byte of a sixteen and the
        // first of the next, at a value's start and end, a whole sixteen of
        // it, and between blanks, which squeeze once it is gone ("a . b" is
        // "a b"), also across a sixteen's edge.
        std::string(15, 'm') + "." + std::string(16, 'N'),
        std::string(16, 'm') + "-" + std::string(15, 'N') + "@",
        ".;" + std::string(20, 'o') + "!",
        std::string(16, '.') + "P" + "!\"#%&'()*,-./:;?@[\\]_{}" + "q",
        "$+<=>^`|~\x7F\x01" + std::string(14, 'R') + "\x1F",
        "a . b - c ,d, e",
        std::string(14, 's') + " ." + " " + std::string(16, 't'),
        std::string(15, 's') + " " + ". " + std::string(16, 't') + " .",
        ". a .. \t" + std::string(13, 'u') + " .\t.",
        " - " + std::string(16, '-') + " v",
        "w@x.de;" + std::string(9, 'Y') + ". . . . . . . . z",
        // A byte beyond ASCII as the last of a sixteen, as the first of the
        // next, and one right after punctuation.
        std::string(15, 'x') + "\xC3\xA4" + std::string(15, 'x') + ".",
        std::string(14, 'x') + "@\xC3\x9F" + std::string(15, 'x'),
        std::string(16, 'x') + "\xC3\x89." + std::string(16, 'x') + "\xC3\xA9",
        "K\xC3\xB6ln;" + std::string(11, 'x') + "-\xC2\xA0-" + std::string(14, 'x'),
    };
    for (int rules = 0; rules < 64; ++rules) {
        const test::SixteenSteps steps((rules & 32) == 0);
        const ValueRules r{(rules & 1) != 0, (rules & 2) != 0, (rules & 4) != 0, (rules & 8) != 0,
                           (rules & 16) != 0};
        const KeyValueForm form(r);
        for (const std::string& value : values) {
            SCOPED_TRACE("rules " + std::to_string(rules) + ", value \"" + value + "\"");
            std::string out;
            form.Append(value, out);
            EXPECT_EQ(out,
                      test::ReferenceValueKey(icu::UnicodeString::fromUTF8(value), OptionsOf(r)));
        }
    }
}

// A value's last bytes are read sixteen at a time where that stays within
// their page: a value that ends where its memory ends, before a page that
// cannot be read, must neither fault nor take a byte from past its end.
TEST(KeyValueForm, ValuesThatEndWhereTheirMemoryEnds)
{
    const size_t page = 4096;
    auto* pages = static_cast<char*>(
        mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(pages, MAP_FAILED);
    ASSERT_EQ(mprotect(pages + page, page, PROT_NONE), 0);
    const std::string text = "Anna  M\xC3\xBCller;K\xC3\xB6ln;Zeile mit sechzehn;x";
    // Case and blanks alone, and every rule each way of the sixteens.
    for (int variant = 0; variant < 3; ++variant) {
        const test::SixteenSteps steps(variant != 2);
        const ValueRules r{true, true, variant != 0, variant != 0, variant != 0};
        const KeyValueForm form(r);
        for (size_t length = 0; length <= text.size(); ++length) {
            // The bytes after the value are the next ones of text, where they fit.
            char* at = pages + page - length;
            std::memcpy(at, text.data(), length);
            const std::string_view value(at, length);
            SCOPED_TRACE("variant " + std::to_string(variant) + ", length " +
                         std::to_string(length));
            std::string room(length + KeyValueForm::kSlack, '?');
            const char* end = form.WriteLatin1(value, room.data());
            const std::string alone(value);
            std::string expected(alone.size() + KeyValueForm::kSlack, '?');
            const char* expectedEnd = form.WriteLatin1(alone, expected.data());
            ASSERT_EQ(end == nullptr, expectedEnd == nullptr);
            if (end != nullptr) {
                EXPECT_EQ(std::string(room.c_str(), end),
                          std::string(expected.c_str(), expectedEnd));
            }
            EXPECT_EQ(SplitFields(value, ';'), SplitFields(alone, ';'));
            EXPECT_EQ(FirstHighByte(value), FirstHighByte(alone));
            // Read past its end within the page, a value's bytes alone count.
            EXPECT_EQ(FirstHighByte(std::string_view(text).substr(0, std::min<size_t>(length, 7))),
                      std::min<size_t>(length, 7));
        }
    }
    munmap(pages, 2 * page);
}

} // namespace
} // namespace lk
