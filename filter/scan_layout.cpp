// Counting a list's lines before the walk: which line end it uses, how many
// lines it has and how many of them hold a byte.
#include "filter/engine.hpp"
#include "filter/line_ends.hpp"
#include "filter/threads.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <system_error>
#include <thread>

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

// Scans [from, to) in pieces of 64 bytes. Counting bits takes most of the
// time here; where the processor has an instruction for it, that is used.
// (The sanitizers cannot run the code that chooses, which runs before them.)
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) &&                             \
    !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("popcnt", "default")))
#endif
void ScanPieces(const char* data, size_t from, size_t to, ScanState& s, ScanCarry& c)
{
#if defined(__SSE2__)
    // NUL bytes are looked for on the way, which saves a pass of its own.
    __m128i nul = _mm_setzero_si128();
#endif
    for (size_t at = from; at < to; at += 64) {
        const size_t n = std::min<size_t>(64, to - at);
#if defined(__SSE2__)
        if (n == 64) {
            for (int i = 0; i < 4; ++i) {
                const __m128i v =
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + 16 * i));
                nul = _mm_or_si128(nul, _mm_cmpeq_epi8(v, _mm_setzero_si128()));
            }
        } else {
            s.nul |= std::memchr(data + at, 0, n) != nullptr;
        }
#else
        s.nul |= std::memchr(data + at, 0, n) != nullptr;
#endif
        const ByteMasks m = MasksOf(data + at, n);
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
#if defined(__SSE2__)
    s.nul |= _mm_movemask_epi8(nul) != 0;
#endif
}

// Scans [from, to) into state; asks stop() every stride bytes (a multiple of
// 64) and returns false when it says to stop.
template <typename Stop>
bool ScanStretch(const char* data, size_t from, size_t to, size_t stride, ScanState& s, Stop&& stop)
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
        ScanPieces(data, at, std::min(to, at + stride), s, carry);
    }
    return true;
}

// Scans a large list in two halves at once, the second on a thread of its
// own. Only this thread asks whether to go on, as often as a scan by one
// thread would. False when no thread was to be had; complete is false when
// the caller said to stop.
template <typename Stop>
bool ScanInTwoHalves(const char* data, size_t size, ScanState& first, ScanState& second,
                     Stop&& askCaller, bool& complete)
{
    const size_t m = size / 2;
    second.lineStartLf = second.lineStartCrLf = kNowhere;
    std::atomic<bool> stopped{false};
    try {
        std::thread helper([&] {
            ScanStretch(data, m, size, kKeepGoingStride, second,
                        [&stopped] { return stopped.load(); });
        });
        complete = ScanStretch(data, 0, m, kKeepGoingStride / 2, first, askCaller);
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
// lists without one pay nothing.
uint64_t FirstLoneLfLine(const char* data, size_t size)
{
    uint64_t line = 1;
    for (const char* at = data; (at = FindLf(at, data + size)) != nullptr; ++at, ++line) {
        if (at == data || at[-1] != '\r') {
            return line;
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

} // namespace

FileLayout ScanLayout(std::string_view content, const KeepGoing& keepGoing, size_t splitFrom)
{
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
                       ScanInTwoHalves(data, size, first, second, askCaller, complete);
    if (!split) {
        complete = ScanStretch(data, 0, size, kKeepGoingStride, first, askCaller);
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
    if (layout.loneLfs > 0) {
        layout.firstLoneLfLine = FirstLoneLfLine(data, size);
    }
    return layout;
}

} // namespace lk
