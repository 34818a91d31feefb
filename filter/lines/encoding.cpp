#include "filter/lines/encoding.hpp"

#include "filter/lines/utf8_code.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lk {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";

uint16_t UnitAt(const unsigned char* p, ListEncoding byteOrder)
{
    return byteOrder == ListEncoding::Utf16Le ? static_cast<uint16_t>(p[0] | (p[1] << 8))
                                              : static_cast<uint16_t>((p[0] << 8) | p[1]);
}

char* PutUnit(char* out, uint32_t unit, ListEncoding byteOrder)
{
    const auto low = static_cast<char>(unit & 0xFF);
    const auto high = static_cast<char>((unit >> 8) & 0xFF);
    out[0] = byteOrder == ListEncoding::Utf16Le ? low : high;
    out[1] = byteOrder == ListEncoding::Utf16Le ? high : low;
    return out + 2;
}

#if defined(__SSE2__)
// Eight UTF-16 units of the given byte order as the machine's numbers.
inline __m128i LoadUnits(const unsigned char* p, ListEncoding byteOrder)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return byteOrder == ListEncoding::Utf16Le
               ? v
               : _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
}

// Whether eight units are all below 0x80.
inline bool AsciiUnits(__m128i units)
{
    const __m128i high = _mm_and_si128(units, _mm_set1_epi16(static_cast<short>(0xFF80)));
    return _mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) == 0xFFFF;
}
#endif

// Converts the whole sequences at the start of utf8[0, size) into at most
// room bytes at out; returns how many bytes of utf8 they took, and where the
// written bytes end in written. An incomplete sequence at the end is left.
size_t PutUtf16(const unsigned char* p, size_t size, char* out, size_t room, ListEncoding byteOrder,
                char*& written)
{
    char* w = out;
    char* const end = out + room;
    size_t i = 0;
    while (i < size && end - w >= 4) {
#if defined(__SSE2__)
        // Sixteen bytes of ASCII, the most of most lists, at a time.
        if (size - i >= 16 && end - w >= 32) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            if (_mm_movemask_epi8(v) == 0) {
                const __m128i zero = _mm_setzero_si128();
                const bool le = byteOrder == ListEncoding::Utf16Le;
                const __m128i low = le ? _mm_unpacklo_epi8(v, zero) : _mm_unpacklo_epi8(zero, v);
                const __m128i high = le ? _mm_unpackhi_epi8(v, zero) : _mm_unpackhi_epi8(zero, v);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(w), low);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(w + 16), high);
                w += 32;
                i += 16;
                continue;
            }
        }
#endif
        // The texts here come from Utf16ToUtf8: every lead starts a whole
        // sequence (lone surrogates included, as three bytes).
        const auto n = static_cast<size_t>(Utf8SequenceLength(p[i]));
        if (size - i < n) {
            break;
        }
        uint32_t cp = DecodeUtf8(p + i, static_cast<int>(n));
        if (cp >= 0x10000) {
            cp -= 0x10000;
            w = PutUnit(w, 0xD800 + (cp >> 10), byteOrder);
            w = PutUnit(w, 0xDC00 + (cp & 0x3FF), byteOrder);
        } else {
            w = PutUnit(w, cp, byteOrder); // a lone surrogate goes back as it came
        }
        i += n;
    }
    written = w;
    return i;
}

// Converts the whole sequences at the start of utf8 while out stays within
// limit bytes, and returns how many bytes of utf8 they took; an incomplete
// sequence at the end is left.
size_t AppendUtf16(std::string& out, const char* utf8, size_t size, ListEncoding byteOrder,
                   size_t limit = SIZE_MAX)
{
    const auto* p = reinterpret_cast<const unsigned char*>(utf8);
    char buffer[size_t{1} << 15];
    size_t i = 0;
    while (i < size && limit - out.size() >= 4) {
        char* w = nullptr;
        const size_t used = PutUtf16(p + i, size - i, buffer,
                                     std::min(sizeof buffer, limit - out.size()), byteOrder, w);
        out.append(buffer, static_cast<size_t>(w - buffer));
        i += used;
        if (used == 0) {
            break; // the start of a sequence whose end is not there
        }
    }
    return i;
}

} // namespace

ListEncoding DetectMark(std::string_view start, uint64_t size)
{
    if (size % 2 == 0) {
        if (start.starts_with(kUtf16LeMark)) {
            return ListEncoding::Utf16Le;
        }
        if (start.starts_with(kUtf16BeMark)) {
            return ListEncoding::Utf16Be;
        }
    }
    return start.starts_with(kUtf8Mark) ? ListEncoding::Utf8Bom : ListEncoding::Bytes;
}

ListEncoding DetectMark(std::string_view content)
{
    return DetectMark(content, content.size());
}

ListEncoding DetectEncoding(std::string_view content)
{
    const ListEncoding encoding = DetectMark(content);
    if (!IsUtf16(encoding) && !content.empty() &&
        std::memchr(content.data(), '\0', content.size()) != nullptr) {
        return ListEncoding::NotText;
    }
    return encoding;
}

std::string_view ByteOrderMark(ListEncoding encoding)
{
    switch (encoding) {
    case ListEncoding::Utf8Bom:
        return kUtf8Mark;
    case ListEncoding::Utf16Le:
        return kUtf16LeMark;
    case ListEncoding::Utf16Be:
        return kUtf16BeMark;
    case ListEncoding::Bytes:
    case ListEncoding::NotText:
        break;
    }
    return {};
}

bool Utf16ToUtf8(std::string_view utf16, ListEncoding byteOrder, std::string& out,
                 const KeepGoing& keepGoing)
{
    // Room for the most it can take, three bytes a unit: growing on the way
    // would copy the text and hold it twice. Room never written to takes no
    // memory.
    out.reserve(out.size() + utf16.size() / 2 * 3);
    const auto* p = reinterpret_cast<const unsigned char*>(utf16.data());
    const size_t units = utf16.size() / 2;
    // A piece of units goes through a buffer of its own, as a unit takes up
    // to three bytes: the text is written once, in large appends.
    constexpr size_t kPiece = 8192;
    constexpr size_t kAskEvery = kKeepGoingStride / 2 / kPiece;
    char buffer[kPiece * 3 + 4];
    for (size_t i = 0, piece = 1; i < units; ++piece) {
        if (piece % kAskEvery == 0 && keepGoing && !keepGoing()) {
            return false;
        }
        const size_t end = std::min(units, i + kPiece);
        char* w = buffer;
        while (i < end) {
#if defined(__SSE2__)
            // Sixteen units of ASCII, the most of most lists, at a time.
            if (end - i >= 16) {
                const __m128i a = LoadUnits(p + 2 * i, byteOrder);
                const __m128i b = LoadUnits(p + 2 * i + 16, byteOrder);
                if (AsciiUnits(_mm_or_si128(a, b))) {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(w), _mm_packus_epi16(a, b));
                    w += 16;
                    i += 16;
                    continue;
                }
            }
#endif
            uint32_t unit = UnitAt(p + 2 * i, byteOrder);
            if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units) {
                const uint32_t next = UnitAt(p + 2 * (i + 1), byteOrder);
                if (next >= 0xDC00 && next < 0xE000) {
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
                    ++i;
                }
            }
            w = PutUtf8(w, unit);
            ++i;
        }
        out.append(buffer, static_cast<size_t>(w - buffer));
    }
    return true;
}

std::string Utf8ToUtf16(std::string_view utf8, ListEncoding byteOrder)
{
    std::string out;
    out.reserve(utf8.size() * 2);
    AppendUtf16(out, utf8.data(), utf8.size(), byteOrder);
    return out;
}

void Utf16Sink::Append(const char* bytes, size_t size)
{
    if (!pending_.empty()) {
        // Complete the sequence cut at the end of the last piece.
        const auto need =
            static_cast<size_t>(Utf8SequenceLength(static_cast<unsigned char>(pending_[0])));
        const size_t take = std::min(need - pending_.size(), size);
        pending_.append(bytes, take);
        bytes += take;
        size -= take;
        if (pending_.size() < need) {
            return;
        }
        const std::string whole = std::move(pending_);
        pending_.clear();
        Convert(whole.data(), whole.size());
    }
    Convert(bytes, size);
}

void Utf16Sink::Convert(const char* bytes, size_t size)
{
    constexpr size_t kChunk = size_t{1} << 20;
    while (size > 0) {
        if (chunks_.empty() || chunks_.back().capacity() - chunks_.back().size() < 4) {
            if (!chunks_.empty() && !target_.HoldsBytes()) {
                // The target is done with every byte it got: the last chunk
                // is filled again, and the list's text needs no more memory
                // than that beside it.
                chunks_.erase(chunks_.begin(), chunks_.end() - 1);
                chunks_.back().clear();
            } else {
                chunks_.emplace_back().reserve(kChunk);
            }
        }
        std::string& chunk = chunks_.back();
        const size_t from = chunk.size();
        const size_t used = AppendUtf16(chunk, bytes, size, byteOrder_, chunk.capacity());
        if (chunk.size() > from) {
            target_.Append(chunk.data() + from, chunk.size() - from);
        }
        bytes += used;
        size -= used;
        if (used == 0) {
            break; // the start of a sequence: its end comes with the next piece
        }
    }
    pending_.assign(bytes, size);
}

} // namespace lk
