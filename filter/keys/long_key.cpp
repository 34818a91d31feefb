#include "filter/keys/long_key.hpp"
#include "filter/lines/utf8_code.hpp"

#include <algorithm>
#include <cstring>
#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/stringpiece.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <utility>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace lk {
namespace {

// The marks after a letter that a cut looks through; a longer run of them
// is no place to cut.
constexpr int kMarksLookedAt = 32;

// The code point at key[at]; at moves past it. key is valid UTF-8.
UChar32 NextCodePoint(std::string_view key, size_t& at)
{
    UChar32 c;
    U8_NEXT_UNSAFE(key.data(), at, c);
    return c;
}

// Whether the lower case of key[0, at) and that of key[at, end), one after
// the other, is the lower case of the whole: lower-casing is normalised
// (NFC), lower-cased code point by code point and normalised again. The
// first normalisation keeps the two sides apart when the code point at at
// joins nothing before it. The lower case of the right side then begins
// with the lower case of the first code point of that side's normal form:
// the code point itself, or what normalisation makes of it and the marks
// after it.
// When that lower case joins nothing before it either, so does the second
// normalisation.
bool CutFits(const icu::Normalizer2& nfc, std::string_view key, size_t at)
{
    size_t next = at;
    const UChar32 c = NextCodePoint(key, next);
    if (c < 0x80 && (next == key.size() || static_cast<unsigned char>(key[next]) < 0xCC)) {
        return true; // ASCII before a code point below U+0300: nothing joins either
    }
    if (!nfc.hasBoundaryBefore(c)) {
        return false;
    }
    size_t end = next;
    for (int marks = 0; end < key.size(); ++marks) {
        size_t after = end;
        if (nfc.hasBoundaryBefore(NextCodePoint(key, after))) {
            break;
        }
        if (marks == kMarksLookedAt) {
            return false;
        }
        end = after;
    }
    UChar32 first = c;
    if (end > next || !nfc.isInert(c)) {
        UErrorCode status = U_ZERO_ERROR;
        std::string composed;
        icu::StringByteSink<std::string> sink(&composed);
        nfc.normalizeUTF8(0, icu::StringPiece(key.data() + at, static_cast<int32_t>(end - at)),
                          sink, nullptr, status);
        if (U_FAILURE(status) || composed.empty()) {
            return false;
        }
        size_t zero = 0;
        first = NextCodePoint(composed, zero);
    }
    return nfc.hasBoundaryBefore(u_tolower(first));
}

} // namespace

size_t FoldCut(std::string_view key, size_t from, CaseMapping mapping)
{
    if (from >= key.size()) {
        return key.size();
    }
    if (mapping == CaseMapping::Windows1252) {
        return from;
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) {
        return key.size();
    }
    size_t at = from;
    while (at < key.size() && IsUtf8Continuation(static_cast<unsigned char>(key[at]))) {
        ++at;
    }
    while (at < key.size() && !CutFits(*nfc, key, at)) {
        NextCodePoint(key, at);
    }
    return at;
}

std::string_view FoldedPieces::Next()
{
    piece_.clear();
    while (piece_.empty() && !rest_.empty()) {
        const size_t cut = FoldCut(rest_, pieceSize_, mapping_);
        FoldCase(rest_.substr(0, cut), mapping_, piece_);
        rest_.remove_prefix(cut);
    }
    return piece_;
}

uint64_t HashFoldedInPieces(std::string_view key, CaseMapping mapping, size_t pieceSize)
{
    XXH3_state_t state;
    XXH3_64bits_reset(&state);
    FoldedPieces pieces(key, mapping, pieceSize);
    for (std::string_view piece = pieces.Next(); !piece.empty(); piece = pieces.Next()) {
        XXH3_64bits_update(&state, piece.data(), piece.size());
    }
    return XXH3_64bits_digest(&state);
}

namespace {

// Whether the pieces that nextA() gives, one after the other, are the same
// bytes as those nextB() gives; both give an empty piece at the end.
template <typename NextA, typename NextB> bool SameBytes(NextA&& nextA, NextB&& nextB)
{
    std::string_view a;
    std::string_view b;
    for (;;) {
        if (a.empty()) {
            a = nextA();
        }
        if (b.empty()) {
            b = nextB();
        }
        if (a.empty() || b.empty()) {
            return a.empty() && b.empty();
        }
        const size_t n = std::min(a.size(), b.size());
        if (std::memcmp(a.data(), b.data(), n) != 0) {
            return false;
        }
        a.remove_prefix(n);
        b.remove_prefix(n);
    }
}

} // namespace

bool FoldedEqual(std::string_view a, CaseMapping aMapping, std::string_view b, CaseMapping bMapping,
                 size_t pieceSize)
{
    FoldedPieces aPieces(a, aMapping, pieceSize);
    FoldedPieces bPieces(b, bMapping, pieceSize);
    return SameBytes([&] { return aPieces.Next(); }, [&] { return bPieces.Next(); });
}

bool FoldsTo(std::string_view key, CaseMapping mapping, std::string_view folded, size_t pieceSize,
             std::string& scratch)
{
    if (key.size() < pieceSize) {
        FoldCase(key, mapping, scratch);
        return scratch == folded;
    }
    FoldedPieces pieces(key, mapping, pieceSize);
    return SameBytes([&] { return pieces.Next(); },
                     [&folded] { return std::exchange(folded, std::string_view()); });
}

} // namespace lk
