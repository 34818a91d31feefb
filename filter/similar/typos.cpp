#include "filter/similar/typos.hpp"

#include "filter/similar/sort_by_hash.hpp"
#include "filter/walk/threads.hpp"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <system_error>
#include <thread>
#include <unicode/utf8.h>
#include <utility>

#ifndef XXH_INLINE_ALL
#define XXH_INLINE_ALL
#endif
#include <xxhash.h>

namespace lk {
namespace {

constexpr size_t kShortest = 5;

// Where each character of a key starts, and its code points.
struct Decoded
{
    std::vector<uint32_t> starts; // one more than characters: the end
    std::u32string text;
};

void Decode(std::string_view key, Decoded& out)
{
    out.starts.clear();
    out.text.clear();
    const auto* s = reinterpret_cast<const uint8_t*>(key.data());
    const auto n = static_cast<int32_t>(key.size());
    for (int32_t at = 0; at < n;) {
        out.starts.push_back(static_cast<uint32_t>(at));
        UChar32 c = 0;
        U8_NEXT_OR_FFFD(s, at, n, c);
        out.text.push_back(static_cast<char32_t>(c));
    }
    out.starts.push_back(static_cast<uint32_t>(n));
}

size_t CharacterCount(std::string_view key)
{
    size_t count = 0;
    for (const char c : key) {
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return count;
}

// WithinSlips over characters of any width: bytes where both keys are
// ASCII, which saves decoding them.
template <typename Char>
bool WithinSlipsOf(std::basic_string_view<Char> a, std::basic_string_view<Char> b, int slips)
{
    const size_t n = a.size();
    const size_t m = b.size();
    const auto k = static_cast<size_t>(slips);
    if ((n > m ? n - m : m - n) > k) {
        return false;
    }
    // Only cells at most slips from the diagonal can stay within slips;
    // the others read as slips + 1.
    const uint32_t over = static_cast<uint32_t>(k) + 1;
    // Three rows, kept from call to call: a search compares millions of keys.
    thread_local std::vector<uint32_t> cells;
    cells.assign(3 * (m + 2), over);
    uint32_t* before = cells.data(); // row i - 2
    uint32_t* previous = before + (m + 2);
    uint32_t* current = previous + (m + 2);
    for (size_t j = 0; j <= std::min(m, k); ++j) {
        previous[j] = static_cast<uint32_t>(j);
    }
    bool lastRowOver = false;
    for (size_t i = 1; i <= n; ++i) {
        const size_t lo = i > k ? i - k : 1;
        const size_t hi = std::min(m, i + k);
        uint32_t* cur = current;
        const uint32_t* prev = previous;
        const uint32_t* prev2 = before;
        cur[0] = i <= k ? static_cast<uint32_t>(i) : over;
        cur[lo - 1] = lo == 1 ? cur[0] : over;
        uint32_t rowMin = lo == 1 ? cur[0] : over;
        for (size_t j = lo; j <= hi; ++j) {
            uint32_t v = std::min(prev[j] + 1, cur[j - 1] + 1);
            v = std::min(v, prev[j - 1] + (a[i - 1] == b[j - 1] ? 0U : 1U));
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                v = std::min(v, prev2[j - 2] + 1);
            }
            cur[j] = std::min(v, over);
            rowMin = std::min(rowMin, cur[j]);
        }
        if (hi + 1 <= m) {
            cur[hi + 1] = over;
        }
        // A swap reaches back two rows: only two rows over in a row end it.
        const bool rowOver = rowMin > k;
        if (rowOver && lastRowOver) {
            return false;
        }
        lastRowOver = rowOver;
        uint32_t* spare = before;
        before = previous;
        previous = current;
        current = spare;
    }
    return previous[m] <= k;
}

// The inner part of piece i of a key of length characters cut for slips:
// [first, last).
struct Inner
{
    size_t first;
    size_t last;
};

Inner InnerPart(size_t length, int slips, int i)
{
    const auto pieces = static_cast<size_t>(slips + 1);
    const size_t from = length * static_cast<size_t>(i) / pieces;
    const size_t to = length * static_cast<size_t>(i + 1) / pieces;
    return {from + (i > 0 ? 1 : 0), to - (i < slips ? 1 : 0)};
}

// The hash an inner part is found by: its bytes, with where it stands in a
// key of which length.
uint64_t PieceHash(std::string_view key, const Decoded& decoded, bool ascii, size_t first,
                   size_t last, size_t length, int i)
{
    const size_t from = ascii ? first : decoded.starts[first];
    const size_t to = ascii ? last : decoded.starts[last];
    return XXH3_64bits_withSeed(key.data() + from, to - from,
                                static_cast<uint64_t>(length) * 4 + static_cast<uint64_t>(i));
}

struct Piece
{
    uint64_t hash;
    uint32_t key;
    bool operator<(const Piece& other) const
    {
        return hash != other.hash ? hash < other.hash : key < other.key;
    }
};

// A place a key is looked for in the piece table: the hash of one of its
// inner parts, for keys of length shorter allowed slips, and the pieces
// whose hashes begin like it, [from, to).
struct Probe
{
    uint64_t hash;
    uint32_t shorter;
    int slips;
    uint32_t from;
    uint32_t to;
};

// The piece table of the keys.
struct Table
{
    const std::vector<std::string_view>& keys;
    const std::vector<uint32_t>& lengths;
    const std::vector<Piece>& pieces;
    const std::vector<uint32_t>& directory;
    int topShift;
};

// Looks up the keys from to to in the table, calling linked for each
// key of those within its slips. Asks ask (if set) every so many keys, and
// ends when it says no or stop is set: then false.
bool LookUp(const Table& table, size_t from, size_t to, const std::atomic<bool>& stop,
            const std::function<void(uint32_t a, uint32_t b)>& linked,
            const std::function<bool(uint64_t)>* ask)
{
    constexpr uint64_t kAskEvery = 4096;
    const std::vector<std::string_view>& keys = table.keys;
    const std::vector<uint32_t>& lengths = table.lengths;
    const std::vector<Piece>& pieces = table.pieces;
    const std::vector<uint32_t>& directory = table.directory;
    const int topShift = table.topShift;
    // The key each other key was last compared with, so that it is once.
    std::vector<uint32_t> comparedFor(keys.size(), UINT32_MAX);
    Decoded decoded;
    Decoded other;
    std::vector<Probe> probes;
    for (size_t j = from; j < to; ++j) {
        if (j % kAskEvery == 0 &&
            (stop.load(std::memory_order_relaxed) || (ask != nullptr && !(*ask)(j - from)))) {
            return false;
        }
        const size_t length = lengths[j];
        if (length < kShortest) {
            continue;
        }
        const bool ascii = length == keys[j].size();
        bool decodedJ = !ascii;
        if (!ascii) {
            Decode(keys[j], decoded);
        }
        // Every place this key is looked for first, then the table read at
        // all of them: the reads miss the cache, and issued together they
        // wait for memory once instead of once each.
        probes.clear();
        for (size_t shorter = std::max(kShortest, length - std::min<size_t>(length, 2));
             shorter <= length; ++shorter) {
            const int slips = SlipsAllowed(shorter);
            const auto apart = static_cast<long>(length - shorter);
            if (apart > slips) {
                continue;
            }
            for (int i = 0; i <= slips; ++i) {
                const Inner inner = InnerPart(shorter, slips, i);
                const size_t size = inner.last - inner.first;
                for (long shift = -slips; shift <= slips; ++shift) {
                    // Slips before the part move it by shift, those after
                    // it make up the rest of the difference in length.
                    if (std::abs(shift) > i || std::abs(shift) + std::abs(apart - shift) > slips) {
                        continue;
                    }
                    const long first = static_cast<long>(inner.first) + shift;
                    if (first < 0 || static_cast<size_t>(first) + size > length) {
                        continue;
                    }
                    const uint64_t hash =
                        PieceHash(keys[j], decoded, ascii, static_cast<size_t>(first),
                                  static_cast<size_t>(first) + size, shorter, i);
                    const size_t bucket = hash >> topShift;
                    __builtin_prefetch(&directory[bucket]);
                    probes.push_back({hash, static_cast<uint32_t>(shorter), slips, 0, 0});
                }
            }
        }
        for (Probe& probe : probes) {
            const size_t bucket = probe.hash >> topShift;
            probe.from = directory[bucket];
            probe.to = directory[bucket + 1];
            if (probe.from < probe.to) {
                __builtin_prefetch(&pieces[probe.from]);
            }
        }
        for (const Probe& probe : probes) {
            const size_t shorter = probe.shorter;
            for (uint32_t at = probe.from; at < probe.to; ++at) {
                if (pieces[at].hash != probe.hash) {
                    continue;
                }
                const uint32_t s = pieces[at].key;
                if (s == j || lengths[s] != shorter || (shorter == length && s > j) ||
                    comparedFor[s] == j) {
                    continue;
                }
                comparedFor[s] = static_cast<uint32_t>(j);
                if (!SameDigits(keys[s], keys[j])) {
                    continue;
                }
                bool within = false;
                if (ascii && lengths[s] == keys[s].size()) {
                    within = WithinSlipsOf(keys[s], keys[j], probe.slips);
                } else {
                    if (!decodedJ) {
                        Decode(keys[j], decoded);
                        decodedJ = true;
                    }
                    Decode(keys[s], other);
                    within = WithinSlipsOf(std::u32string_view(other.text),
                                           std::u32string_view(decoded.text), probe.slips);
                }
                if (within) {
                    linked(std::min<uint32_t>(s, static_cast<uint32_t>(j)),
                           std::max<uint32_t>(s, static_cast<uint32_t>(j)));
                }
            }
        }
    }
    return true;
}

} // namespace

bool SameDigits(std::string_view a, std::string_view b)
{
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    size_t i = 0;
    size_t j = 0;
    for (;;) {
        while (i < a.size() && !digit(a[i])) {
            ++i;
        }
        while (j < b.size() && !digit(b[j])) {
            ++j;
        }
        if (i == a.size() || j == b.size()) {
            return i == a.size() && j == b.size();
        }
        if (a[i++] != b[j++]) {
            return false;
        }
    }
}

bool WithinSlips(std::u32string_view a, std::u32string_view b, int slips)
{
    return WithinSlipsOf(a, b, slips);
}

bool FindTypos(const std::vector<std::string_view>& keys,
               const std::function<void(uint32_t a, uint32_t b)>& linked,
               const std::function<bool(uint64_t done)>& keepGoing)
{
    constexpr uint64_t kAskEvery = 4096;
    std::vector<uint32_t> lengths(keys.size());
    std::vector<Piece> pieces;
    Decoded decoded;
    for (size_t j = 0; j < keys.size(); ++j) {
        const size_t length = CharacterCount(keys[j]);
        lengths[j] = static_cast<uint32_t>(std::min<size_t>(length, UINT32_MAX));
        if (length < kShortest) {
            continue;
        }
        const bool ascii = length == keys[j].size();
        if (!ascii) {
            Decode(keys[j], decoded);
        }
        const int slips = SlipsAllowed(length);
        for (int i = 0; i <= slips; ++i) {
            const Inner inner = InnerPart(length, slips, i);
            pieces.push_back(
                {PieceHash(keys[j], decoded, ascii, inner.first, inner.last, length, i),
                 static_cast<uint32_t>(j)});
        }
        if (j % kAskEvery == 0 && !keepGoing(j / 2)) {
            return false;
        }
    }
    SortByHash(pieces);
    // Where the pieces of each range of hashes begin, by the hashes' top
    // bits: a lookup reads two places instead of searching the whole table.
    int bits = 1;
    while (bits < 40 && (size_t{1} << bits) < pieces.size()) {
        ++bits;
    }
    const int topShift = 64 - bits;
    std::vector<uint32_t> directory((size_t{1} << bits) + 1);
    for (size_t b = 0, at = 0; b < directory.size(); ++b) {
        while (at < pieces.size() && (pieces[at].hash >> topShift) < b) {
            ++at;
        }
        directory[b] = static_cast<uint32_t>(at);
    }

    // Each two keys are compared once: from the longer, or from the later
    // of two of one length. The keys are asked about in two halves at once
    // where a second processor is free; the observer is asked on this thread.
    const Table table{keys, lengths, pieces, directory, topShift};
    std::atomic<bool> stop{false};
    std::vector<std::pair<uint32_t, uint32_t>> helperFound;
    bool helperOutOfMemory = false;
    size_t half = SecondCoreFree() ? keys.size() / 2 : keys.size();
    // Joined however this thread leaves; told to stop first, so that it
    // does not finish its half for nothing.
    std::jthread helper;
    const StopOnLeave stopHelper(stop);
    if (half < keys.size()) {
        try {
            helper = std::jthread([&, from = half] {
                try {
                    LookUp(
                        table, from, keys.size(), stop,
                        [&](uint32_t a, uint32_t b) { helperFound.emplace_back(a, b); }, nullptr);
                } catch (const std::bad_alloc&) {
                    helperOutOfMemory = true;
                    stop.store(true);
                }
            });
        } catch (const std::system_error&) {
            half = keys.size(); // no thread to be had: this one takes all keys
        }
    }
    const std::function<bool(uint64_t)> ask = [&](uint64_t j) {
        return keepGoing((keys.size() + 2 * j) / 2);
    };
    const bool done = LookUp(table, 0, half, stop, linked, &ask);
    if (!done) {
        stop.store(true);
    }
    if (helper.joinable()) {
        helper.join();
    }
    // Out of memory there is out of memory here; a stop it caused is none
    // of the observer's.
    if (helperOutOfMemory) {
        throw std::bad_alloc();
    }
    if (!done) {
        return false;
    }
    for (const auto& [a, b] : helperFound) {
        linked(a, b);
    }
    return true;
}

} // namespace lk
