/*
 * Checks the case folding of long keys against folding the whole key at once. FoldCase lowers a
 * whole key, and FoldCut finds a split point at or after a requested offset that leaves the folded
 * result unchanged. FoldedPieces, HashFoldedInPieces, FoldsTo and FoldedEqual walk a key in pieces
 * of a given byte size. test::ReferenceLower is the model for the whole fold, and XXH3_64bits of
 * that fold is the model hash. Keys mix ASCII, Windows-1252 bytes, combining marks, jamo and
 * letters whose lower case has another byte length, so piece borders land inside such sequences.
 */
#include "filter/keys/casefold.hpp"
#include "filter/keys/long_key.hpp"
#include "support/reference_filter.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <xxhash.h>

namespace lk {
namespace {

// Returns a key's whole fold as a new string; every piecewise result below is compared with it.
std::string Folded(std::string_view key, CaseMapping mapping)
{
    std::string out;
    FoldCase(key, mapping, out);
    return out;
}

// Joins what FoldedPieces yields until Next hands back an empty view, so an empty key gives an
// empty string. The loop also stops early if a piece other than the last were empty.
std::string AllPieces(std::string_view key, CaseMapping mapping, size_t pieceSize)
{
    FoldedPieces pieces(key, mapping, pieceSize);
    std::string out;
    for (std::string_view piece = pieces.Next(); !piece.empty(); piece = pieces.Next()) {
        out += piece;
    }
    return out;
}

// Letters and marks that normalisation joins, and letters whose lower case
// has another length: "Ⱥ" (2 bytes, "ⱥ" 3), the Kelvin sign (3 bytes, "k" 1),
// "İ" (its lower case "i̇" is two code points).
const std::vector<std::string> kUtf8Pieces = {"a",
                                              "A",
                                              "Z",
                                              "1",
                                              " ",
                                              "\xC3\x84",
                                              "\xC3\xBC",
                                              "\xC3\x9F",
                                              "\xCC\x88",
                                              "\xCC\x81",
                                              "\xCC\xA3",
                                              "\xCD\x85",
                                              "Ⱥ",
                                              "ⱥ",
                                              "\xE2\x84\xAA",
                                              "k",
                                              "İ",
                                              "i",
                                              "Σ",
                                              "ς",
                                              "ǅ",
                                              "\xE1\x84\x80",
                                              "\xE1\x85\xA1",
                                              "\xE1\x86\xA8",
                                              "가",
                                              "e",
                                              "\xE0\xAD\x87",
                                              "\xE0\xAC\xBE",
                                              "Ω",
                                              "\xE2\x84\xA6",
                                              "\xF0\x90\x90\x80"};

// The mapping decides whether the bytes are read as UTF-8 or as Windows-1252; the name only labels
// failures.
struct Key
{
    const char* name;
    std::string key;
    CaseMapping mapping;
};

// Hand-picked keys cover plain ASCII, Windows-1252, letters followed by one or more marks, keys
// made only of letters and marks, lower cases of other lengths, jamo sequences and a key that
// starts with a mark.
const Key kKeys[] = {
    {"ASCII", "Hello World, HELLO world 0123456789", CaseMapping::Utf8},
    {"Windows-1252",
     "\xC4pfel \xDC"
     "ber \x8A\x8C\x8E\x9F \xD7 MIXED",
     CaseMapping::Windows1252},
    {"marks after letters", "Mu\xCC\x88ller A\xCC\x88\xCC\xA3x E\xCC\x81\xCC\x81\xCC\x81y",
     CaseMapping::Utf8},
    {"letters and marks only",
     "e\xCC\x81"
     "E\xCC\x81"
     "e\xCC\x81"
     "A\xCC\x88"
     "o\xCC\xA3\xCC\x82",
     CaseMapping::Utf8},
    {"lengths change",
     "ȺȺȺ\xE2\x84\xAA\xE2\x84\xAA"
     "AİİSTANBUL\xE2\x84\xAA"
     "a",
     CaseMapping::Utf8},
    {"Hangul jamo", "\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8\xE1\x84\x80\xE1\x85\xA1x",
     CaseMapping::Utf8},
    {"a mark first",
     "\xCC\x88"
     "a\xCC\x88",
     CaseMapping::Utf8},
};

// For every offset from 0 to the key's size, FoldCut must return a cut within from and the size.
// Folding the two halves apart and joining them must give the fold of the whole. The 300 random
// keys each have 1 to 12 pieces, because i runs from rng() % 12 down to 0.
TEST(LongKey, EveryCutLeavesTheLowerCaseOfTheWhole)
{
    std::mt19937 rng(1713);
    std::vector<Key> keys(std::begin(kKeys), std::end(kKeys));
    for (int round = 0; round < 300; ++round) {
        std::string key;
        for (int i = static_cast<int>(rng() % 12); i >= 0; --i) {
            key += kUtf8Pieces[rng() % kUtf8Pieces.size()];
        }
        keys.push_back({"random", key, CaseMapping::Utf8});
    }
    for (const Key& k : keys) {
        const std::string whole = Folded(k.key, k.mapping);
        // The whole fold is first held against the reference, so that a later mismatch points at
        // the cut rather than at the folding itself.
        ASSERT_EQ(whole, test::ReferenceLower(k.key, k.mapping == CaseMapping::Utf8)) << k.key;
        // The offset equal to the size is included; it must leave an empty second half whose fold
        // adds nothing.
        for (size_t from = 0; from <= k.key.size(); ++from) {
            const size_t cut = FoldCut(k.key, from, k.mapping);
            ASSERT_GE(cut, from) << k.name;
            ASSERT_LE(cut, k.key.size()) << k.name;
            const std::string_view key = k.key;
            EXPECT_EQ(Folded(key.substr(0, cut), k.mapping) + Folded(key.substr(cut), k.mapping),
                      whole)
                << k.name << ": " << k.key << " cut at " << cut;
        }
    }
}

// In the row of three two-byte UTF-8 sequences, offset 2 is already a boundary and stays. Offset 3
// falls inside the second sequence and moves to 4, its end. An offset past the end is clamped to
// the size, so "ab" asked at 5 gives 2.
TEST(LongKey, PlainTextIsCutWhereAsked)
{
    // ASCII, Windows-1252 and letters without marks need no look ahead; a
    // letter with its marks is cut before the letter.
    const struct
    {
        std::string key;
        CaseMapping mapping;
        size_t from;
        size_t cut;
    } cases[] = {
        {"abcdefgh", CaseMapping::Utf8, 3, 3},
        {"ABCDEFGH", CaseMapping::Utf8, 8, 8},
        {"\xC4\xD6\xDC\xE4\xF6\xFC", CaseMapping::Windows1252, 2, 2},
        {"\xC3\x84\xC3\x96\xC3\x9C", CaseMapping::Utf8, 2, 2},
        {"\xC3\x84\xC3\x96\xC3\x9C", CaseMapping::Utf8, 3, 4}, // not inside a letter
        {"xe\xCC\x81y", CaseMapping::Utf8, 1, 1},              // before e and its mark
        {"xe\xCC\x81y", CaseMapping::Utf8, 2, 4},              // not before the mark
        {"ab", CaseMapping::Utf8, 5, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FoldCut(c.key, c.from, c.mapping), c.cut) << c.key << " from " << c.from;
    }
}

// Piece sizes run from 1 up to the size plus one, so the last round folds the key as a single
// piece. FoldsTo must accept exactly the whole fold and reject it with a byte added or with its
// first byte removed. The same scratch string is reused across calls.
TEST(LongKey, PiecesHashAndCompareAsTheWholeLowerCase)
{
    for (const Key& k : kKeys) {
        const std::string whole = Folded(k.key, k.mapping);
        std::string scratch;
        for (size_t pieceSize = 1; pieceSize <= k.key.size() + 1; ++pieceSize) {
            EXPECT_EQ(AllPieces(k.key, k.mapping, pieceSize), whole) << k.name << " " << pieceSize;
            EXPECT_EQ(HashFoldedInPieces(k.key, k.mapping, pieceSize),
                      XXH3_64bits(whole.data(), whole.size()))
                << k.name << " " << pieceSize;
            EXPECT_TRUE(FoldsTo(k.key, k.mapping, whole, pieceSize, scratch)) << k.name;
            EXPECT_FALSE(FoldsTo(k.key, k.mapping, whole + "x", pieceSize, scratch)) << k.name;
            EXPECT_FALSE(FoldsTo(k.key, k.mapping, whole.substr(1), pieceSize, scratch)) << k.name;
        }
    }
}

// Equality must hold both ways round and for every piece size from 1 to 6. Cases include folds of
// different byte lengths per letter, the same marks given in another order, a jamo sequence
// against its composed syllable, and empty keys, where empty equals only empty.
TEST(LongKey, KeysThatFoldAlikeAreEqualWhateverTheirPieces)
{
    const struct
    {
        std::string a;
        std::string b;
        bool equal;
    } cases[] = {
        {"Hello World", "hELLO wORLD", true},
        {"Hello World", "Hello Worle", false},
        {"Hello World", "Hello World!", false},
        {"Mu\xCC\x88LLER", "m\xC3\xBCller", true},
        {"\xE2\x84\xAA"
         "ELVIN",
         "kelvin", true},     // 3 bytes against 1
        {"ȺȺȺ", "ⱥⱥⱥ", true}, // 2 bytes against 3
        {"ȺȺȺ", "ⱥⱥ", false},
        {"a\xCC\x81\xCC\xA3", "A\xCC\xA3\xCC\x81", true},
        {"\xE1\x84\x80\xE1\x85\xA1", "가", true},
        {"", "", true},
        {"", "a", false},
    };
    for (const auto& c : cases) {
        for (size_t pieceSize = 1; pieceSize <= 6; ++pieceSize) {
            EXPECT_EQ(FoldedEqual(c.a, CaseMapping::Utf8, c.b, CaseMapping::Utf8, pieceSize),
                      c.equal)
                << c.a << " / " << c.b << " in pieces of " << pieceSize;
            EXPECT_EQ(FoldedEqual(c.b, CaseMapping::Utf8, c.a, CaseMapping::Utf8, pieceSize),
                      c.equal)
                << c.b << " / " << c.a << " in pieces of " << pieceSize;
        }
    }
    // A line of Windows-1252 and one of UTF-8 with the same letters.
    EXPECT_TRUE(
        FoldedEqual("\xC4PFEL", CaseMapping::Windows1252, "\xE4pfel", CaseMapping::Windows1252, 2));
    // FoldedEqual compares folded bytes under each key's own mapping. The Windows-1252 key and the
    // UTF-8 key, which the comment above says hold the same letters, therefore come out unequal.
    EXPECT_FALSE(
        FoldedEqual("\xC4PFEL", CaseMapping::Windows1252, "\xC3\xA4pfel", CaseMapping::Utf8, 2));
}

} // namespace
} // namespace lk
