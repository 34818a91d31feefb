/*
 * Checks that FoldLatin1Text lowers text only as far as it is ASCII and Latin-1, and returns that
 * length. Each case's expected reach is compared with what the function returns, and the bytes it
 * wrote are compared with the reference lowering of the same prefix. The helper puts the text in
 * guarded memory, so any read past its end faults.
 */
#include "filter/keys/casefold.hpp"
#include "support/guarded_copy.hpp"
#include "support/reference_filter.hpp"

#include <gtest/gtest.h>

#include <string>

namespace lk {
namespace {

// How far FoldLatin1Text gets in text (read where reading past it faults) and
// what it writes there.
std::pair<size_t, std::string> FoldLatin1(const std::string& text)
{
    const test::GuardedCopy in(text);
    // The output buffer is as long as the input, so the function has room to write a lowered byte
    // for every byte it reads.
    std::string out(text.size(), '\0');
    const size_t reached = FoldLatin1Text(reinterpret_cast<const unsigned char*>(in.view().data()),
                                          text.size(), out.data());
    // Only the first `reached` bytes were written; the rest is still NUL and is dropped.
    out.resize(reached);
    return {reached, out};
}

TEST(FoldLatin1Text, LowerCasesAsFarAsTheTextIsAsciiAndLatin1)
{
    // Sixteen ASCII letters push the later bytes past the first sixteen-byte stretch.
    const std::string sixteen = "ABCDEFGHIJKLMNOP";
    struct Case
    {
        const char* name;
        std::string text;
        size_t reached;
    };
    const Case cases[] = {
        {"nothing", "", 0},
        {"ASCII", "Meier, Köln\r\nMÜLLER; Straße 1\r\n" + sixteen + sixteen, 0},
        {"every Latin-1 sign stays or gains 0x20", "×÷ßÿµªº°ÀÞØ¡¿ ÆÐ", 0},
        {"a letter across the end of sixteen", "ABCDEFGHIJKLMNOÄRGER", 0},
        {"a letter across every place", "ÄÖÜÄÖÜÄÖÜÄÖÜÄÖÜÄÖÜÄÖÜÄÖÜÄÖÜ", 0},
        {"a sequence cut by the end", "abc\xC3", 3},
        {"a lead byte before ASCII", "ab\xC3x", 2},
        {"a lead byte before a line end", "K\xC3\r\nx", 1},
        {"a continuation byte alone", sixteen + "\x80", 16},
        {"Latin Extended", sixteen + "abcŁ", 19},
        {"Greek", "abΣ", 2},
        {"a combining mark", "u\xCC\x88", 1},
        {"Windows-1252 within the first sixteen", "M\xDCLLER" + sixteen, 1},
        {"a stray byte at the end of sixteen", "ABCDEFGHIJKLMNO\xFF", 15},
        {"an overlong form", "a\xC0\x80", 1},
    };
    for (const Case& c : cases) {
        // A reach of 0 stands for the whole text. For example, "abc\xC3" expects 3, while
        // "nothing" expects 0, which is its own length.
        const size_t reached = c.reached == 0 ? c.text.size() : c.reached;
        const auto [got, lowered] = FoldLatin1(c.text);
        EXPECT_EQ(got, reached) << c.name;
        EXPECT_EQ(lowered, test::ReferenceLower(c.text.substr(0, reached), true)) << c.name;
    }
}

} // namespace
} // namespace lk
