// Counting a list's lines before the walk: which line end it uses, how many
// lines it has and how many of them hold a byte.
#include "filter/walk/scan_layout.hpp"
#include "filter/lines/line_ends.hpp"
#include "filter/walk/threads.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <optional>
#include <system_error>
#include <thread>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace lk {
namespace {

// What a scan has found in a stretch of the content so far. A stretch that
// starts inside the content does not know whether a line starts there: its
// line starts begin as kNowhere, and whether its first line is empty is
// settled when it is joined to the stretch before.
struct ScanState
{
    uint64_t lf = 0;
    uint64_t crlf = 0;
    uint64_t emptyLf = 0;   // empty lines when cut at LF
    uint64_t emptyCrLf = 0; // empty lines when cut at CR LF
    size_t lineStartLf = 0;
    size_t lineStartCrLf = 0;
    size_t firstLf = kNowhere;   // where the stretch's first LF is
    size_t firstCrLf = kNowhere; // the LF of its first CR LF
    bool nul = false;            // a NUL byte stands in the stretch
};

// The bits carried from one 64-byte piece of a scan to the next.
struct ScanCarry
{
    uint64_t lf;   // an LF just before, for empty lines
    uint64_t crlf; // CR LFs ending 2 and 1 bytes before, for empty lines
    uint64_t cr;   // a CR just before, for a CR LF across the pieces
};

// The LFs and CRs among the 64 bytes at p, as bits, and whether one is NUL
// (nul, not 0).
struct PieceMasks
{
    uint64_t lf;
    uint64_t cr;
    uint64_t nul;
};

// Scans [from, to) in pieces of 64 bytes, each made into masks by masksOf.
template <typename MasksOf64>
[[gnu::always_inline]] inline void ScanPiecesWith(const char* data, size_t from, size_t to,
                                                  ScanState& s, ScanCarry& c, MasksOf64 masksOf)
{
    uint64_t nul = 0; // looked for on the way, which saves a pass of its own
    for (size_t at = from; at < to; at += 64) {
        PieceMasks m;
        if (to - at >= 64) {
            m = masksOf(data + at);
        } else {
            char padded[64] = {};
            std::memcpy(padded, data + at, to - at);
            m = masksOf(padded);
            m.nul = std::memchr(data + at, 0, to - at) != nullptr ? 1 : 0;
        }
        nul |= m.nul;
        const uint64_t lf = m.lf;
        const uint64_t crlf = lf & ((m.cr << 1) | c.cr);
        c.cr = m.cr >> 63;
        s.emptyLf += static_cast<uint64_t>(std::popcount(lf & ((lf << 1) | c.lf)));
        s.emptyCrLf += static_cast<uint64_t>(std::popcount(crlf & ((crlf << 2) | c.crlf)));
        c.lf = lf >> 63;
        c.crlf = crlf >> 62;
        if (lf != 0) {
            if (s.lf == 0) {
                s.firstLf = at + static_cast<size_t>(std::countr_zero(lf));
            }
            s.lf += static_cast<uint64_t>(std::popcount(lf));
            s.lineStartLf = at + 64 - static_cast<size_t>(std::countl_zero(lf));
        }
        if (crlf != 0) {
            if (s.crlf == 0) {
                s.firstCrLf = at + static_cast<size_t>(std::countr_zero(crlf));
            }
            s.crlf += static_cast<uint64_t>(std::popcount(crlf));
            s.lineStartCrLf = at + 64 - static_cast<size_t>(std::countl_zero(crlf));
        }
    }
    s.nul |= nul != 0;
}

PieceMasks MasksWithNul(const char* p)
{
    const ByteMasks m = MasksOf64(p);
    uint64_t nul = 0;
    for (int i = 0; i < 64; i += 8) {
        // A byte of a word is zero when subtracting one borrows into its top bit.
        uint64_t word;
        std::memcpy(&word, p + i, 8);
        nul |= (word - 0x0101010101010101ULL) & ~word & 0x8080808080808080ULL;
    }
    return {m.lf, m.cr, nul};
}

// Counting bits takes most of the time here; where the processor has an
// instruction for it, that is used. (The sanitizers cannot run the code
// that chooses, which runs before them.)
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) &&                             \
    !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("popcnt", "default")))
#endif
void ScanPiecesPlain(const char* data, size_t from, size_t to, ScanState& s, ScanCarry& c)
{
    ScanPiecesWith(data, from, to, s, c, MasksWithNul);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define LK_SCAN_AVX2 1
// With AVX2, 32 bytes at a time: the scan reads a whole list before the walk,
// and halving its steps takes a fifth off a short run.
__attribute__((target("avx2,popcnt,lzcnt,bmi"))) void
ScanPiecesAvx2(const char* data, size_t from, size_t to, ScanState& s, ScanCarry& c)
{
    ScanPiecesWith(
        data, from, to, s, c, [](const char* p) __attribute__((target("avx2"))) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
            const auto bits = [](__m256i low, __m256i high) __attribute__((target("avx2")))
            {
                return static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(low))) |
                       static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(high)))
                           << 32;
            };
            const __m256i lf = _mm256_set1_epi8('\n');
            const __m256i cr = _mm256_set1_epi8('\r');
            const __m256i zero = _mm256_setzero_si256();
            return PieceMasks{bits(_mm256_cmpeq_epi8(a, lf), _mm256_cmpeq_epi8(b, lf)),
                              bits(_mm256_cmpeq_epi8(a, cr), _mm256_cmpeq_epi8(b, cr)),
                              bits(_mm256_cmpeq_epi8(a, zero), _mm256_cmpeq_epi8(b, zero))};
        });
}
#endif

using ScanPiecesFunction = void (*)(const char*, size_t, size_t, ScanState&, ScanCarry&);

// The widest way this processor offers, or the plain one.
ScanPiecesFunction ScanPiecesFor(bool widest)
{
#if defined(LK_SCAN_AVX2)
    static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    if (widest && avx2) {
        return ScanPiecesAvx2;
    }
#endif
    (void)widest;
    return ScanPiecesPlain;
}

// Scans [from, to) into state; asks stop() every stride bytes (a multiple of
// 64) and returns false when it says to stop.
template <typename Stop>
bool ScanStretch(ScanPiecesFunction scanPieces, const char* data, size_t from, size_t to,
                 size_t stride, ScanState& s, Stop&& stop)
{
    // A line starts at from when from is the start of the content; then an
    // LF right there ends an empty line, as does a CR LF whose CR is there.
    // Elsewhere that is settled when the stretch is joined to the one before.
    const bool atStart = s.lineStartLf == from;
    ScanCarry carry{atStart ? 1u : 0u, atStart ? 0b10u : 0u,
                    from > 0 && data[from - 1] == '\r' ? 1u : 0u};
    for (size_t at = from; at < to; at += stride) {
        if (at > from && stop()) {
            return false;
        }
        scanPieces(data, at, std::min(to, at + stride), s, carry);
    }
    return true;
}

// Scans a large list in two halves at once, the second on a thread of its
// own. Only this thread asks whether to go on, as often as a scan by one
// thread would. False when no thread was to be had; complete is false when
// the caller said to stop.
template <typename Stop>
bool ScanInTwoHalves(ScanPiecesFunction scanPieces, const char* data, size_t size, ScanState& first,
                     ScanState& second, Stop&& askCaller, bool& complete)
{
    const size_t m = size / 2;
    second.lineStartLf = second.lineStartCrLf = kNowhere;
    std::atomic<bool> stopped{false};
    try {
        std::thread helper([&] {
            ScanStretch(scanPieces, data, m, size, kKeepGoingStride, second,
                        [&stopped] { return stopped.load(); });
        });
        complete = ScanStretch(scanPieces, data, 0, m, kKeepGoingStride / 2, first, askCaller);
        stopped = !complete;
        helper.join();
        return true;
    } catch (const std::system_error&) {
        first = ScanState{};
        return false;
    }
}

// Adds the second half's findings to the first's.
void JoinHalves(ScanState& s, const ScanState& second)
{
    s.emptyLf += second.firstLf == s.lineStartLf;
    s.emptyCrLf += second.firstCrLf != kNowhere && second.firstCrLf - 1 == s.lineStartCrLf;
    s.lf += second.lf;
    s.crlf += second.crlf;
    s.emptyLf += second.emptyLf;
    s.emptyCrLf += second.emptyCrLf;
    s.nul |= second.nul;
    if (second.lf > 0) {
        s.lineStartLf = second.lineStartLf;
    }
    if (second.crlf > 0) {
        s.lineStartCrLf = second.lineStartCrLf;
    }
}

// The line, from 1, of the first LF without a CR before it in a CR LF list:
// every LF before it ends a line. Looked for only when there is one, so the
// lists without one pay nothing; stop() is asked every few megabytes, as the
// scan asks it, and nothing comes back when it says so.
template <typename Stop>
std::optional<uint64_t> FirstLoneLfLine(const char* data, size_t size, const Stop& stop)
{
    uint64_t line = 1;
    size_t askAt = kKeepGoingStride;
    for (const char* at = data; (at = FindLf(at, data + size)) != nullptr; ++at, ++line) {
        if (at == data || at[-1] != '\r') {
            return line;
        }
        if (static_cast<size_t>(at - data) >= askAt) {
            if (stop()) {
                return std::nullopt;
            }
            askAt += kKeepGoingStride;
        }
    }
    return 0;
}

// The layout of a whole list of size bytes that has been scanned into s.
FileLayout LayoutOf(const ScanState& s, size_t size)
{
    FileLayout layout;
    if (s.crlf > 0) {
        layout.lineEnd = LineEnd::CrLf;
        layout.lineCount = s.crlf + 1;
        layout.nonEmptyLines = layout.lineCount - s.emptyCrLf - (s.lineStartCrLf == size);
        layout.loneLfs = s.lf - s.crlf;
    } else if (s.lf > 0) {
        layout.lineEnd = LineEnd::Lf;
        layout.lineCount = s.lf + 1;
        layout.nonEmptyLines = layout.lineCount - s.emptyLf - (s.lineStartLf == size);
    } else {
        layout.lineEnd = LineEnd::None;
        layout.lineCount = 1;
        layout.nonEmptyLines = 1;
    }
    layout.holdsNul = s.nul;
    return layout;
}

// A list without any LF that holds CRs was saved with CR alone after each
// line: it is cut there. Looked for only when there is no LF, so the other
// lists pay nothing. False when stop() said so.
template <typename Stop>
bool CutAtCr(std::string_view content, FileLayout& layout, const Stop& stop)
{
    uint64_t crs = 0;
    uint64_t empty = 0;
    size_t lineStart = 0;
    size_t askAt = kKeepGoingStride;
    for (size_t at = 0; (at = content.find('\r', at)) != std::string_view::npos; ++at) {
        ++crs;
        empty += at == lineStart;
        lineStart = at + 1;
        if (at >= askAt) {
            if (stop()) {
                return false;
            }
            askAt += kKeepGoingStride;
        }
    }
    if (crs > 0) {
        layout.lineEnd = LineEnd::Cr;
        layout.lineCount = crs + 1;
        layout.nonEmptyLines = layout.lineCount - empty - (lineStart == content.size());
    }
    return true;
}

} // namespace

FileLayout ScanLayout(std::string_view content, const KeepGoing& keepGoing, size_t splitFrom,
                      bool widest)
{
    const ScanPiecesFunction scanPieces = ScanPiecesFor(widest);
    if (content.empty()) {
        return FileLayout{};
    }
    const char* data = content.data();
    const size_t size = content.size();
    const auto askCaller = [&keepGoing] { return keepGoing && !keepGoing(); };

    ScanState first;
    ScanState second;
    bool complete = true;
    const bool split = size >= splitFrom && size >= 2 && SecondCoreFree() &&
                       ScanInTwoHalves(scanPieces, data, size, first, second, askCaller, complete);
    if (!split) {
        complete = ScanStretch(scanPieces, data, 0, size, kKeepGoingStride, first, askCaller);
    }
    if (!complete) {
        FileLayout stopped;
        stopped.complete = false;
        return stopped;
    }
    if (split) {
        JoinHalves(first, second);
    }
    FileLayout layout = LayoutOf(first, size);
    if (layout.lineEnd == LineEnd::None && !CutAtCr(content, layout, askCaller)) {
        FileLayout stopped;
        stopped.complete = false;
        return stopped;
    }
    if (layout.loneLfs > 0) {
        const std::optional<uint64_t> line = FirstLoneLfLine(data, size, askCaller);
        if (!line) {
            FileLayout stopped;
            stopped.complete = false;
            return stopped;
        }
        layout.firstLoneLfLine = *line;
    }
    return layout;
}

} // namespace lk
