#include "filter/keys/casefold.hpp"
#include "filter/keys/fold_kernels.hpp"
#include "filter/keys/sixteen_bytes.hpp"

#include "filter/lines/utf8_code.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/stringpiece.h>
#include <unicode/uchar.h>

namespace lk {
namespace {

using ByteTable = std::array<unsigned char, 256>;

constexpr ByteTable MakeAsciiTable()
{
    ByteTable t{};
    for (int i = 0; i < 256; ++i) {
        t[i] = static_cast<unsigned char>(i);
    }
    for (int c = 'A'; c <= 'Z'; ++c) {
        t[c] = static_cast<unsigned char>(c + 32);
    }
    return t;
}

constexpr ByteTable MakeWindows1252Table()
{
    ByteTable t = MakeAsciiTable();
    for (int c = 0xC0; c <= 0xDE; ++c) {
        if (c != 0xD7) { // × has no lower case
            t[c] = static_cast<unsigned char>(c + 32);
        }
    }
    t[0x8A] = 0x9A; // Š -> š
    t[0x8C] = 0x9C; // Œ -> œ
    t[0x8E] = 0x9E; // Ž -> ž
    t[0x9F] = 0xFF; // Ÿ -> ÿ
    return t;
}

constexpr ByteTable kAscii = MakeAsciiTable();
constexpr ByteTable kWindows1252 = MakeWindows1252Table();

} // namespace

const unsigned char* LowerByteTable(CaseMapping mapping)
{
    return mapping == CaseMapping::Windows1252 ? kWindows1252.data() : kAscii.data();
}

size_t FirstHighByte(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16) {
        const int mask =
            _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
        if (mask != 0) {
            return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        }
    }
    // The last bytes in one look where sixteen may be read: asked of every
    // line of a list that is not UTF-8 as a whole, whose last few bytes
    // would otherwise take a loop that ends where no one can foresee.
    if (i < n && WithinPage(p + i, 16)) {
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)))) &
                          ((1u << (n - i)) - 1);
        return mask != 0 ? i + static_cast<size_t>(__builtin_ctz(mask)) : n;
    }
#endif
    for (; i + 8 <= n; i += 8) {
        const uint64_t high = LoadWord(p + i) & kHighBits;
        if (high != 0) {
            return i + static_cast<size_t>(__builtin_ctzll(high) / 8);
        }
    }
    for (; i < n && p[i] < 0x80; ++i) {
    }
    return i;
}

namespace {

// Whether text, from its first byte from 0x80 on at high, is UTF-8.
bool Utf8From(std::string_view text, size_t high)
{
    return MayStartUtf8(text.substr(high)) && IsValidUtf8(text.substr(high));
}

} // namespace

bool ReadsAsUtf8Text(std::string_view line)
{
    const size_t high = FirstHighByte(line);
    return high == line.size() || Utf8From(line, high);
}

CaseMapping LineCaseMapping(std::string_view line)
{
    const size_t high = FirstHighByte(line);
    return high != line.size() && Utf8From(line, high) ? CaseMapping::Utf8
                                                       : CaseMapping::Windows1252;
}

namespace {

// Lower-cases the UTF-8 of in[i, n) code point by code point into w, where a
// letter may change its length; returns where the written bytes end.
char* FoldUtf8CodePoints(const unsigned char* in, size_t i, size_t n, char* w)
{
    while (i < n) {
#if defined(__SSE2__)
        if (n - i >= 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
            if (_mm_movemask_epi8(block) == 0) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(w), LowerAscii16(block));
                i += 16;
                w += 16;
                continue;
            }
        }
#endif
        const unsigned char lead = in[i];
        if (lead < 0x80) {
            *w++ = static_cast<char>(kAscii[lead]);
            ++i;
            continue;
        }
        // Latin-1 letters, the most frequent beyond ASCII in lists: À-Þ but
        // × become à-þ, two bytes as before.
        if (lead == 0xC3 && i + 1 < n && IsUtf8Continuation(in[i + 1])) {
            *w++ = static_cast<char>(lead);
            *w++ = static_cast<char>(LowerLatin1Second(in[i + 1]));
            i += 2;
            continue;
        }
        const int len = Utf8SequenceLength(lead);
        if (len == 0 || i + static_cast<size_t>(len) > n) {
            *w++ = static_cast<char>(lead); // not UTF-8 after all: keep the byte
            ++i;
            continue;
        }
        const char32_t cp = DecodeUtf8(in + i, len);
        w = PutUtf8(w, static_cast<char32_t>(u_tolower(static_cast<UChar32>(cp))));
        i += static_cast<size_t>(len);
    }
    return w;
}

// Replaces out[base, end) with the lower case of key, canonically composed
// before and after (NFC), so that spellings that differ only in how letters
// and marks are composed ("ü" and "u" with a combining diaeresis) are one
// key. Key and out[base, end) hold the lower case of key without that; a key
// that is NFC and whose lower case is too stays as it is, without a copy.
void ComposeFolded(std::string_view key, std::string& out, size_t base)
{
    const std::string_view folded(out.data() + base, out.size() - base);
    if (!MayChangeInNfc(key) && !MayChangeInNfc(folded)) {
        return;
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) {
        return;
    }
    const auto piece = [](std::string_view text) {
        return icu::StringPiece(text.data(), static_cast<int32_t>(text.size()));
    };
    if (nfc->isNormalizedUTF8(piece(key), status) && nfc->isNormalizedUTF8(piece(folded), status) &&
        U_SUCCESS(status)) {
        return;
    }
    status = U_ZERO_ERROR;
    std::string composed;
    icu::StringByteSink<std::string> composedSink(&composed);
    nfc->normalizeUTF8(0, piece(key), composedSink, nullptr, status);
    std::string lower(composed.size() + composed.size() / 2 + 4, '\0');
    const auto* in = reinterpret_cast<const unsigned char*>(composed.data());
    lower.resize(static_cast<size_t>(FoldUtf8CodePoints(in, 0, composed.size(), lower.data()) -
                                     lower.data()));
    std::string result;
    icu::StringByteSink<std::string> resultSink(&result);
    nfc->normalizeUTF8(0, piece(lower), resultSink, nullptr, status);
    if (U_FAILURE(status)) {
        return; // keys are valid UTF-8 here; should ICU fail, the plain lower case stays
    }
    out.resize(base);
    out += result;
}

// Writes the steps of FoldKeepingLength to out.
struct FoldWriter
{
    char* out;

#if defined(__SSE2__)
    bool Sixteen(size_t at, __m128i lowered)
    {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), lowered);
        return true;
    }
#endif
    bool Eight(size_t at, uint64_t lowered)
    {
        StoreWord(out + at, lowered);
        return true;
    }
    bool One(size_t at, unsigned char lowered)
    {
        out[at] = static_cast<char>(lowered);
        return true;
    }
};

} // namespace

void AppendFoldedCase(std::string_view key, CaseMapping mapping, std::string& out)
{
    const size_t base = out.size();
    const size_t n = key.size();
    out.resize(base + n);
    const auto* in = reinterpret_cast<const unsigned char*>(key.data());
    FoldWriter writer{out.data() + base};
    const size_t i = FoldKeepingLength(in, n, mapping, LowerByteTable(mapping), writer);
    if (i == n) {
        return;
    }

    // UTF-8 beyond ASCII: a code point may change its length, by at most
    // half (two bytes become three at most).
    out.resize(base + n + (n - i) / 2 + 4);
    char* const w = FoldUtf8CodePoints(in, i, n, out.data() + base + i);
    out.resize(static_cast<size_t>(w - out.data()));
    ComposeFolded(key, out, base);
}

namespace {

// FoldWriter that also notes whether a byte from 0x80 on went by.
struct NotingFoldWriter : FoldWriter
{
#if defined(__SSE2__)
    __m128i seen = _mm_setzero_si128();

    bool Sixteen(size_t at, __m128i lowered)
    {
        seen = _mm_or_si128(seen, lowered);
        return FoldWriter::Sixteen(at, lowered);
    }
#endif
    unsigned char seenByte = 0;

    bool One(size_t at, unsigned char lowered)
    {
        seenByte |= lowered;
        return FoldWriter::One(at, lowered);
    }
    bool High() const
    {
#if defined(__SSE2__)
        if (_mm_movemask_epi8(seen) != 0) {
            return true;
        }
#endif
        return seenByte >= 0x80;
    }
};

// Appends key lower-cased as Windows-1252; returns whether it holds a byte
// from 0x80 on (Windows-1252 lower-cases such bytes to such bytes).
bool AppendFoldedWindows1252(std::string_view key, std::string& out)
{
    const size_t base = out.size();
    out.resize(base + key.size());
    NotingFoldWriter writer{{out.data() + base}};
    FoldKeepingLength(reinterpret_cast<const unsigned char*>(key.data()), key.size(),
                      CaseMapping::Windows1252, kWindows1252.data(), writer);
    return writer.High();
}

// Appends key lower-cased as UTF-8; returns whether what it appended holds a
// byte from 0x80 on (not so for "İ", whose lower case is "i").
bool AppendFoldedUtf8(std::string_view key, std::string& out)
{
    const size_t base = out.size();
    AppendFoldedCase(key, CaseMapping::Utf8, out);
    return FirstHighByte(std::string_view(out).substr(base)) != out.size() - base;
}

// Lines in Windows-1252 are folded that way at once; a line that turns out
// to be UTF-8 is folded again.
bool FoldWindows1252First(std::string_view key, std::string_view line, std::string& out,
                          CaseMapping& likely)
{
    const size_t base = out.size();
    if (!AppendFoldedWindows1252(key, out)) {
        return false;
    }
    // The line's bytes before the key's first high byte are the key's, ASCII.
    if (!Utf8From(line, FirstHighByte(key))) {
        likely = CaseMapping::Windows1252;
        return true;
    }
    likely = CaseMapping::Utf8;
    out.resize(base);
    return AppendFoldedUtf8(key, out);
}

// Lines of ASCII, or of UTF-8 with Latin-1's letters, are settled in one
// pass; others are folded again. UTF-8 lower-cases no byte from 0x80 on into
// ASCII on that way, nor does Windows-1252.
bool FoldUtf8First(std::string_view key, std::string_view line, std::string& out,
                   CaseMapping& likely)
{
    const size_t base = out.size();
    const size_t n = key.size();
    out.resize(base + n);
    const auto* in = reinterpret_cast<const unsigned char*>(key.data());
    NotingFoldWriter writer{{out.data() + base}};
    const size_t reached = FoldKeepingLength(in, n, CaseMapping::Utf8, kAscii.data(), writer);
    size_t from = 0; // where to fold on as Windows-1252
    if (reached == n) {
        // The key is ASCII, or UTF-8 up to its end: the line is UTF-8 when
        // the rest of it is.
        if (!writer.High()) {
            return false;
        }
        if (IsValidUtf8(line.substr(n))) {
            likely = CaseMapping::Utf8;
            return true;
        }
    } else if (Utf8From(line, reached)) {
        // The bytes before reached are ASCII and UTF-8's Latin-1 letters.
        likely = CaseMapping::Utf8;
        out.resize(base);
        return AppendFoldedUtf8(key, out);
    } else if (!writer.High()) {
        from = reached; // the ASCII before it is folded alike either way
    }
    likely = CaseMapping::Windows1252;
    out.resize(base + from);
    AppendFoldedCase(key.substr(from), CaseMapping::Windows1252, out);
    return true;
}

} // namespace

bool AppendFoldedCaseByLine(std::string_view key, std::string_view line, std::string& out,
                            CaseMapping& likely)
{
    return likely == CaseMapping::Utf8 ? FoldUtf8First(key, line, out, likely)
                                       : FoldWindows1252First(key, line, out, likely);
}

size_t FoldLatin1Text(const unsigned char* in, size_t n, char* out)
{
    size_t i = 0;
    while (i < n) {
#if defined(__SSE2__)
        if (n - i >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
            __m128i lowered = LowerAscii16(v);
            if (_mm_movemask_epi8(v) == 0 || LowerLatin1x16(v, lowered)) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), lowered);
                i += 16;
                continue;
            }
        }
        // A sequence across the sixteen's end, or the byte that ends the run:
        // byte by byte up to the next sixteen.
        const size_t stop = std::min(n, i + 16);
#else
        const size_t stop = n;
#endif
        while (i < stop) {
            const unsigned char byte = in[i];
            if (byte < 0x80) {
                out[i] = static_cast<char>(kAscii[byte]);
                ++i;
                continue;
            }
            if ((byte != 0xC2 && byte != 0xC3) || n - i < 2 || !IsUtf8Continuation(in[i + 1])) {
                return i;
            }
            out[i] = static_cast<char>(byte);
            out[i + 1] = static_cast<char>(byte == 0xC3 ? LowerLatin1Second(in[i + 1]) : in[i + 1]);
            i += 2;
        }
    }
    return i;
}

void FoldCase(std::string_view key, CaseMapping mapping, std::string& out)
{
    out.clear();
    AppendFoldedCase(key, mapping, out);
}

} // namespace lk
