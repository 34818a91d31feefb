#include "engine.hpp"

#include "kobaltsammlung/memory.hpp"
#include "kobaltsammlung/text.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstring>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <sched.h>

#define XXH_INLINE_ALL
#include <xxhash.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lk {
namespace {

// The first LF in [from, end), or nullptr. Lines are short, so a plain
// 16-byte loop beats the library's memchr and its start-up cost per call.
inline const char* FindLf(const char* from, const char* end)
{
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    while (end - from >= 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(chunk, lf));
        if (mask != 0) {
            return from + __builtin_ctz(static_cast<unsigned>(mask));
        }
        from += 16;
    }
    for (; from < end; ++from) {
        if (*from == '\n') {
            return from;
        }
    }
    return nullptr;
#else
    return static_cast<const char*>(std::memchr(from, '\n', static_cast<size_t>(end - from)));
#endif
}

// Finds the end of the line that starts at pos: the first CR LF (CrLf), the
// first LF (Lf) or the end of the content (None). Returns the index of the
// line end, or end when the line runs to the end of the content.
inline size_t FindLineEnd(const char* data, size_t pos, size_t end, LineEnd lineEnd)
{
    if (lineEnd == LineEnd::None) {
        return end;
    }
    size_t from = pos;
    while (from < end) {
        const char* hit = FindLf(data + from, data + end);
        if (hit == nullptr) {
            return end;
        }
        const size_t lf = static_cast<size_t>(hit - data);
        if (lineEnd == LineEnd::Lf) {
            return lf;
        }
        if (lf > pos && data[lf - 1] == '\r') {
            return lf - 1;
        }
        from = lf + 1;
    }
    return end;
}

// Whether this process may run on more than one processor. On one, a second
// thread would only take turns with the first, and waiting for it would cost.
bool SecondCoreFree()
{
    static const bool free = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (::sched_getaffinity(0, sizeof set, &set) != 0) {
            return true;
        }
        return CPU_COUNT(&set) > 1;
    }();
    return free;
}

// Where the LFs and CRs are in 64 bytes, as bit masks (bit i: byte i).
struct ByteMasks
{
    uint64_t lf;
    uint64_t cr;
};

inline ByteMasks MasksOf64(const char* p)
{
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    ByteMasks m{0, 0};
    for (int i = 0; i < 4; ++i) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        m.lf |=
            static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf))))
            << (16 * i);
        m.cr |=
            static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr))))
            << (16 * i);
    }
    return m;
#else
    ByteMasks m{0, 0};
    for (int i = 0; i < 64; ++i) {
        m.lf |= static_cast<uint64_t>(p[i] == '\n') << i;
        m.cr |= static_cast<uint64_t>(p[i] == '\r') << i;
    }
    return m;
#endif
}

// The same for the n <= 64 bytes at p; the bits from n on are clear.
inline ByteMasks MasksOf(const char* p, size_t n)
{
    if (n == 64) {
        return MasksOf64(p);
    }
    char padded[64] = {};
    std::memcpy(padded, p, n);
    return MasksOf64(padded);
}

inline constexpr size_t kNowhere = ~size_t{0};

// The line ends of a list, in order, 64 bytes at a time: where one LF (Lf)
// or CR LF (CrLf) after another is. Every CR right before an LF ends a line;
// two such pairs never overlap.
class LineEnds
{
public:
    LineEnds(const char* data, size_t size, LineEnd kind) : data_(data), size_(size), kind_(kind) {}

    // The LF that ends the next line, or kNowhere when the last line runs to
    // the end of the content.
    size_t Next()
    {
        while (ends_ == 0) {
            if (next_ >= size_) {
                return kNowhere;
            }
            base_ = next_;
            const size_t n = std::min<size_t>(64, size_ - next_);
            const ByteMasks m = MasksOf(data_ + next_, n);
            ends_ = kind_ == LineEnd::CrLf ? m.lf & ((m.cr << 1) | crCarry_) : m.lf;
            crCarry_ = m.cr >> 63;
            next_ += n;
        }
        const size_t at = base_ + static_cast<size_t>(std::countr_zero(ends_));
        ends_ &= ends_ - 1;
        return at;
    }

private:
    const char* data_;
    size_t size_;
    LineEnd kind_;
    size_t base_ = 0;      // where the bytes of ends_ start
    size_t next_ = 0;      // where the next 64 bytes start
    uint64_t ends_ = 0;    // line ends not handed out yet
    uint64_t crCarry_ = 0; // a CR as the last byte before next_
};

// Open-addressing set of keys already taken. A slot holds the position of a
// kept line in the list (40 bits) and 24 further bits of its key's hash, so
// most mismatches are settled without touching the text. Slots are 8 bytes,
// and the table is sized for a load of at most 4/5 rather than to a power of
// two: the table of an 18-million-line list takes 172 MiB. Its memory is
// costly to come by, more so than a few more probes in a full table.
class KeyTable
{
public:
    static constexpr uint64_t kMaxPosition = (uint64_t{1} << 40) - 2;

    void Reserve(uint64_t expectedKeys, uint64_t contentSize)
    {
        // Room for all non-empty lines at a load of at most 4/5, but never
        // more than a quarter of the content's size up front; the table grows
        // when a list of very short, unique lines needs more.
        uint64_t wanted = expectedKeys + expectedKeys / 4 + 16;
        const uint64_t cap = contentSize / 4 / sizeof(uint64_t);
        if (wanted > cap) {
            wanted = cap < 1024 ? 1024 : cap;
        }
        Allocate(wanted);
    }

    KeyTable() = default;
    KeyTable(const KeyTable&) = delete;
    KeyTable& operator=(const KeyTable&) = delete;
    ~KeyTable() { FreeLarge(slots_, capacity_ * sizeof(uint64_t)); }

    // The table's memory, to be mapped ahead of its first use in pieces.
    size_t Bytes() const { return capacity_ * sizeof(uint64_t); }
    void Populate(size_t from, size_t size)
    {
        PopulateLarge(reinterpret_cast<char*>(slots_) + from, size);
    }

    void Prefetch(uint64_t hash) const { __builtin_prefetch(&slots_[Index(hash)]); }

    // Calls equal(position) for every stored key whose hash tag matches.
    template <typename Equal> bool Contains(uint64_t hash, Equal&& equal) const
    {
        const uint64_t tag = Tag(hash);
        for (size_t i = Index(hash);; i = Next(i)) {
            const uint64_t slot = slots_[i];
            if (slot == 0) {
                return false;
            }
            if ((slot >> 40) == tag && equal((slot & kPositionMask) - 1)) {
                return true;
            }
        }
    }

    // Adds a key known to be absent. rehash(position) gives the hash of a
    // stored key again when the table has to grow.
    template <typename Rehash> void Insert(uint64_t hash, uint64_t position, Rehash&& rehash)
    {
        Reserve(1, rehash);
        Place(hash, position);
        ++count_;
    }

    // Makes room for more keys now, so that adding them moves nothing.
    template <typename Rehash> void Reserve(uint64_t more, Rehash&& rehash)
    {
        while (count_ + more > (capacity_ / 5) * 4) {
            Grow(rehash);
        }
    }

    // The first half of a lookup that takes a matching tag for the same key:
    // returns the position stored with the first such tag, or places the key
    // at the first empty slot, notes that slot and returns kNone. Needs room
    // made by Reserve.
    static constexpr uint64_t kNone = ~uint64_t{0};
    uint64_t FindTagOrPlace(uint64_t hash, uint64_t position, size_t& placedAt)
    {
        const uint64_t tag = Tag(hash);
        for (size_t i = Index(hash);; i = Next(i)) {
            const uint64_t slot = slots_[i];
            if (slot == 0) {
                slots_[i] = (tag << 40) | (position + 1);
                ++count_;
                placedAt = i;
                return kNone;
            }
            if ((slot >> 40) == tag) {
                return (slot & kPositionMask) - 1;
            }
        }
    }

    // Takes back a key placed by FindTagOrPlace; the keys placed since must
    // have been taken back before.
    void Unplace(size_t at)
    {
        slots_[at] = 0;
        --count_;
    }

private:
    static constexpr uint64_t kPositionMask = (uint64_t{1} << 40) - 1;

    static uint64_t Tag(uint64_t hash) { return hash & 0xFFFFFF; }
    // The top 32 bits of the hash, scaled to the capacity (at most 2^32).
    static constexpr uint64_t kMaxCapacity = uint64_t{1} << 32;
    size_t Index(uint64_t hash) const
    {
        return static_cast<size_t>(((hash >> 32) * capacity_) >> 32);
    }
    size_t Next(size_t i) const { return i + 1 == capacity_ ? 0 : i + 1; }

    // The new slots come zeroed (empty) from the system.
    void Allocate(uint64_t capacity)
    {
        auto* slots = static_cast<uint64_t*>(AllocateLarge(capacity * sizeof(uint64_t)));
        if (slots == nullptr) {
            throw std::bad_alloc();
        }
        slots_ = slots;
        capacity_ = static_cast<size_t>(capacity);
    }

    void Place(uint64_t hash, uint64_t position)
    {
        size_t i = Index(hash);
        while (slots_[i] != 0) {
            i = Next(i);
        }
        slots_[i] = (Tag(hash) << 40) | (position + 1);
    }

    template <typename Rehash> void Grow(Rehash&& rehash)
    {
        uint64_t* old = slots_;
        const size_t oldCapacity = capacity_;
        try {
            const uint64_t capacity = oldCapacity == 0 ? 1024 : uint64_t{oldCapacity} * 2;
            if (capacity > kMaxCapacity) {
                throw std::bad_alloc();
            }
            Allocate(capacity);
        } catch (const std::bad_alloc&) {
            slots_ = old;
            capacity_ = oldCapacity;
            throw;
        }
        for (size_t i = 0; i < oldCapacity; ++i) {
            if (old[i] != 0) {
                const uint64_t position = (old[i] & kPositionMask) - 1;
                Place(rehash(position), position);
            }
        }
        FreeLarge(old, oldCapacity * sizeof(uint64_t));
    }

    uint64_t* slots_ = nullptr;
    size_t capacity_ = 0;
    uint64_t count_ = 0;
};

// The walk's lines are looked up in two halves of the key space, each with a
// table of its own: a line's key always falls into the same half, so each
// half sees its keys in file order and decides alone whether a line is the
// first of its key. That lets two cores share the lookups, where the time
// goes: probing a large table and comparing with stored lines at random
// places in the list.
inline constexpr int kParts = 2;

// Which half a hash belongs to: the helper's (1) when bits 24 to 31, between
// the tag (low 24) and the table index (the top bits), fall below its share
// of 256, so that neither tag nor index loses spread.
inline int PartOf(uint64_t hash, uint32_t helperShare)
{
    return ((hash >> 24) & 0xFF) < helperShare ? 1 : 0;
}

inline uint64_t ShareOf(uint64_t amount, uint32_t share)
{
    return amount / 256 * share + amount % 256 * share / 256;
}

// How far one thread has come, for another to wait on: it spins a little
// first, since sleeping and waking again take a virtual machine's processor a
// good while, and then sleeps until the count changes.
class alignas(64) Progress
{
public:
    void Set(uint64_t count)
    {
        count_.store(count, std::memory_order_release);
        count_.notify_all();
    }

    // Wakes the waiting thread to look at the stop flag.
    void Wake()
    {
        count_.fetch_or(kWoken, std::memory_order_acq_rel);
        count_.notify_all();
    }

    bool Reached(uint64_t atLeast) const
    {
        return (count_.load(std::memory_order_acquire) & ~kWoken) >= atLeast;
    }

    // Waits until the count reaches atLeast; false when stop is set first.
    bool WaitFor(uint64_t atLeast, const std::atomic<bool>& stop) const
    {
        for (int spin = 0;; ++spin) {
            const uint64_t now = count_.load(std::memory_order_acquire);
            if (stop.load(std::memory_order_acquire)) {
                return false;
            }
            if ((now & ~kWoken) >= atLeast) {
                return true;
            }
            if (spin < kSpins) {
#if defined(__SSE2__)
                _mm_pause();
#endif
                continue;
            }
            count_.wait(now, std::memory_order_acquire);
        }
    }

private:
    static constexpr uint64_t kWoken = uint64_t{1} << 63;
    static constexpr int kSpins = 4000;
    alignas(64) std::atomic<uint64_t> count_{0};
};

class Walker
{
public:
    Walker(std::string_view content, const FileLayout& layout, const FilterOptions& options,
           LineSink& sink, const WalkSettings& settings)
        : data_(content.data()), size_(content.size()), layout_(layout), options_(options),
          sink_(sink), separator_(static_cast<char>(options.SeparatorCode)), hash_(settings.hash),
          blockLines_(settings.blockLines != 0 ? settings.blockLines : kBlockLines),
          helperAllowed_(settings.threads != 1 && SecondCoreFree()),
          helperShare_(options.CaseSensitive ? 128 : 96),
          lineEnds_(content.data(), content.size(), layout.lineEnd)
    {
        switch (layout.lineEnd) {
        case LineEnd::Lf:
            lineEnd_ = "\n";
            break;
        case LineEnd::CrLf:
        case LineEnd::None:
            lineEnd_ = "\r\n";
            break;
        }
    }

    WalkReport Run(WalkObserver& observer, int32_t entries, int32_t duplicates);

private:
    static constexpr size_t kBlockLines = 8192;

    // A line cut ahead of the walk.
    struct Line
    {
        size_t start;
        size_t length;
        size_t keyLength;
        size_t foldedAt; // where the lower-case key starts in the block's folded keys
        size_t foldedLength;
        uint64_t hash;
        bool separatorMissing;
    };

    // A run of lines on its way through the walk: cut and hashed, looked up
    // in both halves, then counted and handed to the sink in file order.
    struct Block
    {
        uint64_t first = 0;
        size_t count = 0;
        std::vector<Line> lines;
        std::string folded;                    // lower-case keys, one after the other
        std::vector<uint32_t> lookups[kParts]; // the lines each half looks up
        // Per line: an earlier line has its key. Each half writes its own, so
        // that the two threads never write to the same cache line.
        std::vector<uint8_t> seen[kParts];
    };

    // A line of the block whose key's tag matches a stored key's.
    struct Match
    {
        uint32_t line;
        uint64_t stored;
    };

    // Each thread's own, on cache lines of their own.
    struct alignas(64) Part
    {
        KeyTable table;
        std::string scratch;
        std::vector<Match> matches;
        std::vector<size_t> placed; // slots taken by the block's new keys
    };

    // The key's bytes as compared: the key itself, or its lower-case form.
    std::string_view Comparable(std::string_view key, std::string& scratch) const
    {
        if (options_.CaseSensitive) {
            return key;
        }
        FoldCase(key, mapping_, scratch);
        return scratch;
    }

    uint64_t Hash(std::string_view bytes) const
    {
        return hash_ != nullptr ? hash_(bytes) : XXH3_64bits(bytes.data(), bytes.size());
    }

    // The key of a kept line. Only lines before the current one are looked
    // at, so each has its line end behind it.
    std::string_view StoredKey(uint64_t position) const
    {
        const char* start = data_ + position;
        if (options_.MultiColumn) {
            const void* sep = std::memchr(start, separator_, size_ - position);
            return {start, static_cast<size_t>(static_cast<const char*>(sep) - start)};
        }
        return {start, FindLineEnd(data_, position, size_, layout_.lineEnd) - position};
    }

    // Hands the kept line [start, start + length) to the sink with its line
    // end. Consecutive kept lines that carry that line end in the list already
    // go out as one run of the list's bytes.
    void Keep(size_t start, size_t length)
    {
        const size_t end = start + length;
        const bool ownLineEnd = layout_.lineEnd != LineEnd::None && end < size_;
        if (runEnd_ != start) {
            FlushRun();
            runStart_ = start;
        }
        if (ownLineEnd) {
            runEnd_ = end + lineEnd_.size();
            return;
        }
        runEnd_ = end;
        FlushRun();
        sink_.Append(lineEnd_.data(), lineEnd_.size());
    }

    void FlushRun()
    {
        if (runEnd_ > runStart_) {
            sink_.Append(data_ + runStart_, runEnd_ - runStart_);
        }
        runStart_ = runEnd_ = kNoRun;
    }

    // Whether the key stored at position is this key.
    bool Equal(uint64_t position, std::string_view key, std::string_view comparable,
               std::string& scratch) const
    {
        const char* stored = data_ + position;
        const size_t n = comparable.size();
        // A lower-case key may be longer than the key ("Ⱥ", 2 bytes, is "ⱥ",
        // 3 bytes), and longer than what follows the stored key in the list:
        // the stored bytes are folded on the fly only as far as they are in
        // the list, and the rest is left to the long way.
        const size_t limit = std::min<size_t>(n, size_ - position);
        if (options_.CaseSensitive) {
            if (std::memcmp(stored, key.data(), n) != 0) {
                return false;
            }
        } else {
            // Fold the stored bytes on the fly while they keep their length:
            // always in Windows-1252, in UTF-8 as long as they are ASCII.
            // Eight bytes at a time where they are plain ASCII.
            const auto* in = reinterpret_cast<const unsigned char*>(stored);
            size_t i = 0;
#if defined(__SSE2__)
            if (mapping_ == CaseMapping::Windows1252 && limit >= 16) {
                // Sixteen bytes at a time, whatever they are; the last
                // sixteen may overlap the ones before.
                const auto differ = [&](size_t at) {
                    const __m128i block =
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at));
                    const __m128i other =
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(comparable.data() + at));
                    return _mm_movemask_epi8(_mm_cmpeq_epi8(LowerWindows1252x16(block), other)) !=
                           0xFFFF;
                };
                for (; i + 16 <= limit; i += 16) {
                    if (differ(i)) {
                        return false;
                    }
                }
                if (i < limit && differ(limit - 16)) {
                    return false;
                }
                i = limit;
            }
#endif
            while (i < limit) {
#if defined(__SSE2__)
                if (limit - i >= 16) {
                    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
                    if (_mm_movemask_epi8(block) == 0) {
                        const __m128i other = _mm_loadu_si128(
                            reinterpret_cast<const __m128i*>(comparable.data() + i));
                        if (_mm_movemask_epi8(_mm_cmpeq_epi8(LowerAscii16(block), other)) !=
                            0xFFFF) {
                            return false;
                        }
                        i += 16;
                        continue;
                    }
                }
#endif
                if (limit - i >= 8) {
                    const uint64_t word = LoadWord(in + i);
                    if ((word & kHighBits) == 0) {
                        if (LowerAsciiWord(word) != LoadWord(comparable.data() + i)) {
                            return false;
                        }
                        i += 8;
                        continue;
                    }
                }
                if (in[i] >= 0x80 && mapping_ == CaseMapping::Utf8) {
                    // À-Þ but × fold to à-þ and keep their two bytes; any
                    // other letter beyond ASCII is folded the long way.
                    if (in[i] == 0xC3 && limit - i >= 2 && (in[i + 1] & 0xC0) == 0x80 &&
                        static_cast<unsigned char>(comparable[i]) == 0xC3) {
                        if (LowerLatin1Second(in[i + 1]) !=
                            static_cast<unsigned char>(comparable[i + 1])) {
                            return false;
                        }
                        i += 2;
                        continue;
                    }
                    break;
                }
                if (lower_[in[i]] != static_cast<unsigned char>(comparable[i])) {
                    return false;
                }
                ++i;
            }
            if (i < n) {
                FoldCase(StoredKey(position), mapping_, scratch);
                return scratch == comparable;
            }
        }
        // A stored key that matches for n bytes is the same key exactly when
        // its own end follows: the separator or a line end, neither of which
        // can occur inside a key.
        if (options_.MultiColumn) {
            return stored[n] == separator_;
        }
        return std::memcmp(stored + n, lineEnd_.data(), lineEnd_.size()) == 0;
    }

    std::string_view ComparableOf(const Block& block, const Line& line) const
    {
        if (options_.CaseSensitive) {
            return {data_ + line.start, line.keyLength};
        }
        return std::string_view(block.folded).substr(line.foldedAt, line.foldedLength);
    }

    bool PrepareCaseMapping(WalkObserver& observer);
    void Cut(Block& block, uint64_t first);
    void LookUp(Block& block, int part);
    bool Emit(const Block& block, WalkObserver& observer, WalkReport& report);

    static constexpr size_t kNoRun = ~size_t{0};

    const char* data_;
    size_t size_;
    const FileLayout& layout_;
    const FilterOptions& options_;
    LineSink& sink_;
    char separator_;
    uint64_t (*hash_)(std::string_view);
    size_t blockLines_;
    bool helperAllowed_;
    // The helper also cuts every line and forms its key; the share of the
    // lookups (of 256) that balances the two threads depends on how much
    // work forming a key is.
    uint32_t helperShare_;
    CaseMapping mapping_ = CaseMapping::Utf8;
    const unsigned char* lower_ = nullptr;
    std::string_view lineEnd_;
    // The walking thread's state and the cutting thread's state sit on
    // cache lines of their own: both change with every line.
    alignas(64) size_t runStart_ = kNoRun; // the kept bytes not yet handed to the sink
    size_t runEnd_ = kNoRun;
    alignas(64) size_t cursor_ = 0; // where the next line to be cut starts
    LineEnds lineEnds_;             // and where it ends
    alignas(64) Part parts_[kParts];
};

// Whether [from, to) of data is UTF-8, checked stride bytes at a time, never
// cutting a sequence. Between the pieces goOn() is asked; when it says no,
// the check ends with stopped set.
template <typename GoOn>
bool CheckUtf8(const char* data, size_t from, size_t to, size_t stride, GoOn&& goOn, bool& stopped)
{
    for (size_t start = from; start < to;) {
        size_t end = std::min(to, start + stride);
        for (int k = 0; k < 3 && end < to && (data[end] & 0xC0) == 0x80; ++k) {
            ++end;
        }
        if (!IsValidUtf8(std::string_view(data + start, end - start))) {
            return false;
        }
        start = end;
        if (start < to && !goOn()) {
            stopped = true;
            return false;
        }
    }
    return true;
}

// The case mapping depends on whether the whole list is UTF-8. A large list
// is checked in two halves at once, as it is scanned.
bool Walker::PrepareCaseMapping(WalkObserver& observer)
{
    bool utf8 = true;
    bool stopped = false;
    bool split = false;
    if (helperAllowed_ && size_ >= kScanSplitFrom) {
        size_t m = size_ / 2;
        for (int k = 0; k < 3 && (data_[m] & 0xC0) == 0x80; ++k) {
            ++m;
        }
        std::atomic<bool> quit{false};         // the answer is known: stop the other half
        std::atomic<bool> otherInvalid{false}; // the other half is not UTF-8
        bool secondValid = true;
        try {
            std::thread helper([&] {
                bool ignored = false;
                secondValid = CheckUtf8(
                    data_, m, size_, kKeepGoingStride, [&quit] { return !quit.load(); }, ignored);
                otherInvalid = !secondValid;
            });
            bool abandoned = false;
            const bool firstValid = CheckUtf8(
                data_, 0, m, kKeepGoingStride / 2,
                [&] {
                    if (otherInvalid.load()) {
                        abandoned = true;
                        return false;
                    }
                    return observer.OnPreparing();
                },
                stopped);
            stopped = stopped && !abandoned;
            // The other half matters only while this one is UTF-8.
            quit = !firstValid;
            helper.join();
            utf8 = firstValid && secondValid;
            split = true;
        } catch (const std::system_error&) {
            stopped = false;
        }
    }
    if (!split) {
        utf8 = CheckUtf8(
            data_, 0, size_, kKeepGoingStride, [&] { return observer.OnPreparing(); }, stopped);
    }
    if (stopped) {
        return false;
    }
    mapping_ = utf8 ? CaseMapping::Utf8 : CaseMapping::Windows1252;
    lower_ = LowerByteTable(mapping_);
    return true;
}

// Cuts the lines [first, first + count) starting at cursor_, forms their
// keys and hashes, and sorts them to the half that looks them up.
void Walker::Cut(Block& block, uint64_t first)
{
    block.first = first;
    block.count = static_cast<size_t>(std::min<uint64_t>(blockLines_, layout_.lineCount - first));
    block.lines.resize(block.count);
    for (auto& seen : block.seen) {
        seen.assign(block.count, 0);
    }
    block.folded.clear();
    for (auto& lookups : block.lookups) {
        lookups.clear();
    }
    const bool crlf = layout_.lineEnd == LineEnd::CrLf;
    for (size_t k = 0; k < block.count; ++k) {
        Line& a = block.lines[k];
        const size_t lf = layout_.lineEnd == LineEnd::None ? kNowhere : lineEnds_.Next();
        a.start = cursor_;
        a.length = (lf == kNowhere ? size_ : lf - (crlf ? 1 : 0)) - cursor_;
        a.keyLength = a.length;
        a.separatorMissing = false;
        a.hash = 0;
        cursor_ = lf == kNowhere ? size_ : lf + 1;
        if (a.length == 0) {
            continue;
        }
        if (options_.MultiColumn) {
            const void* sep = std::memchr(data_ + a.start, separator_, a.length);
            if (sep == nullptr) {
                a.separatorMissing = true;
                continue;
            }
            a.keyLength = static_cast<size_t>(static_cast<const char*>(sep) - (data_ + a.start));
        }
        if (!options_.CaseSensitive) {
            a.foldedAt = block.folded.size();
            AppendFoldedCase(std::string_view(data_ + a.start, a.keyLength), mapping_,
                             block.folded);
            a.foldedLength = block.folded.size() - a.foldedAt;
        }
        a.hash = Hash(ComparableOf(block, a));
        block.lookups[PartOf(a.hash, helperShare_)].push_back(static_cast<uint32_t>(k));
    }
}

// Decides, for the block's lines of one half, whether an earlier line had
// the same key, and takes the keys that are new.
//
// Comparing a key with the stored one means reading a line at a random place
// in the list: a cache miss and, in a large list, a miss of the address
// translation too. So the lookup goes in two passes. The first probes the
// table for every line and takes a stored key with the same 24-bit tag for
// the same key; the second compares all those pairs, with the stored lines
// fetched far ahead, so that dozens of misses are under way at once. Should a
// pair differ (a tag collision, about once in 16 million probes), the half
// block's new keys are taken back and it is looked up again one line after
// the other, comparing at once.
void Walker::LookUp(Block& block, int part)
{
    static constexpr size_t kSlotsAhead = 16;
    static constexpr size_t kStoredAhead = 16;
    Part& p = parts_[part];
    const std::vector<uint32_t>& todo = block.lookups[part];
    const size_t n = todo.size();
    const auto rehash = [this](uint64_t position) {
        std::string scratch;
        return Hash(Comparable(StoredKey(position), scratch));
    };
    p.table.Reserve(n, rehash);
    p.matches.clear();
    p.placed.clear();
    for (size_t j = 0; j < std::min(n, kSlotsAhead); ++j) {
        p.table.Prefetch(block.lines[todo[j]].hash);
    }
    for (size_t j = 0; j < n; ++j) {
        if (j + kSlotsAhead < n) {
            p.table.Prefetch(block.lines[todo[j + kSlotsAhead]].hash);
        }
        const uint32_t k = todo[j];
        const Line& a = block.lines[k];
        size_t placedAt = 0;
        const uint64_t stored = p.table.FindTagOrPlace(a.hash, a.start, placedAt);
        if (stored == KeyTable::kNone) {
            p.placed.push_back(placedAt);
            block.seen[part][k] = 0;
        } else {
            p.matches.push_back({k, stored});
        }
    }

    const size_t m = p.matches.size();
    bool allEqual = true;
    for (size_t j = 0; j < m && allEqual; ++j) {
        if (j + kStoredAhead < m) {
            // A line of 40 to 80 bytes often spans two cache lines.
            const char* ahead = data_ + p.matches[j + kStoredAhead].stored;
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + 64);
        }
        const Match& match = p.matches[j];
        const Line& a = block.lines[match.line];
        allEqual = Equal(match.stored, std::string_view(data_ + a.start, a.keyLength),
                         ComparableOf(block, a), p.scratch);
        block.seen[part][match.line] = 1;
    }
    if (allEqual) {
        return;
    }

    for (auto at = p.placed.rbegin(); at != p.placed.rend(); ++at) {
        p.table.Unplace(*at);
    }
    for (size_t j = 0; j < n; ++j) {
        const uint32_t k = todo[j];
        const Line& a = block.lines[k];
        const std::string_view key(data_ + a.start, a.keyLength);
        const std::string_view comparable = ComparableOf(block, a);
        const bool seen = p.table.Contains(
            a.hash, [&](uint64_t position) { return Equal(position, key, comparable, p.scratch); });
        if (!seen) {
            p.table.Insert(a.hash, a.start, rehash);
        }
        block.seen[part][k] = seen ? 1 : 0;
    }
}

// Takes the block's lines in file order: reports them, counts them and hands
// the kept ones to the sink. Returns false when the walk ends in this block.
bool Walker::Emit(const Block& block, WalkObserver& observer, WalkReport& report)
{
    const auto finish = [&](WalkResult result, uint64_t line) {
        report.result = result;
        report.stoppedAtLine = line;
        return false;
    };
    for (size_t k = 0; k < block.count; ++k) {
        const uint64_t i = block.first + k;
        const Line& a = block.lines[k];
        observer.OnLine(i);
        if ((i & 31) == 0 && !observer.OnCheckpoint(i, report.entryCount, report.duplicateCount)) {
            return finish(WalkResult::Stopped, i);
        }
        if (a.length == 0) {
            continue;
        }
        if (a.separatorMissing) {
            return finish(WalkResult::SeparatorMissing, i);
        }
        if (block.seen[PartOf(a.hash, helperShare_)][k] != 0) {
            if (Increment(report.duplicateCount) == IncrementResult::Overflow) {
                return finish(WalkResult::CountOverflow, i);
            }
            continue;
        }
        if (Increment(report.entryCount) == IncrementResult::Overflow) {
            return finish(WalkResult::CountOverflow, i);
        }
        Keep(a.start, a.length);
    }
    return true;
}

WalkReport Walker::Run(WalkObserver& observer, int32_t entries, int32_t duplicates)
{
    WalkReport report;
    report.entryCount = entries;
    report.duplicateCount = duplicates;
    const auto finish = [&](WalkResult result, uint64_t line) {
        report.result = result;
        report.stoppedAtLine = line;
        return report;
    };
    if (!options_.CaseSensitive && !PrepareCaseMapping(observer)) {
        return finish(WalkResult::Stopped, 0);
    }
    if (layout_.lineCount == 0) {
        return finish(WalkResult::Completed, 0);
    }
    try {
        for (int part = 0; part < kParts; ++part) {
            const uint32_t share = part == 1 ? helperShare_ : 256 - helperShare_;
            parts_[part].table.Reserve(ShareOf(layout_.nonEmptyLines, share),
                                       ShareOf(size_, share));
        }
    } catch (const std::bad_alloc&) {
        return finish(WalkResult::OutOfMemory, 0);
    }

    // The walk goes block by block through a ring of blocks. The helper
    // thread cuts each block and looks up its half of it; this thread looks
    // up the other half and then hands the block to the observer and the
    // sink. Everything that reaches the observer, the counts and the sink
    // happens here, in file order, exactly as one line after the other would.
    // The helper may run a few blocks ahead, so that neither thread waits for
    // the other over the small differences from block to block.
    const uint64_t blocks = (layout_.lineCount + blockLines_ - 1) / blockLines_;
    static constexpr uint64_t kRing = 4;
    Block ring[kRing];
    Progress cut;    // blocks cut (by the helper)
    Progress looked; // blocks whose helper half is looked up
    Progress done;   // blocks handed on (by this thread); their place is free
    std::atomic<bool> stop{false};
    const auto stopAll = [&] {
        stop = true;
        for (Progress* progress : {&cut, &looked, &done}) {
            progress->Wake();
        }
    };

    // The tables' pages take a while to come from the system the first time
    // (in a virtual machine up to a few milliseconds per 2 MiB): both threads
    // share that before the first block, each half of each table in pieces,
    // with goOn() asked between them.
    const auto populateHalf = [this](int half, auto&& goOn) {
        constexpr size_t kPiece = size_t{2} << 20; // a huge page
        bool first = true;
        for (Part& part : parts_) {
            const size_t bytes = part.table.Bytes();
            const size_t middle = bytes / 2 / 4096 * 4096;
            const size_t to = half == 0 ? middle : bytes;
            for (size_t at = half == 0 ? 0 : middle; at < to; at += kPiece) {
                if (!first && !goOn()) {
                    return false;
                }
                first = false;
                part.table.Populate(at, std::min(kPiece, to - at));
            }
        }
        return true;
    };
    // Until the first block is through, this thread may wait a while for the
    // helper: it lets the observer answer meanwhile, as while preparing.
    bool preparingEnded = false; // the observer said to stop before the first line
    const auto waitAnswering = [&](const Progress& progress) {
        auto asked = std::chrono::steady_clock::now();
        while (!progress.Reached(1)) {
            if (stop.load()) {
                return false;
            }
            if (std::chrono::steady_clock::now() - asked > std::chrono::milliseconds(10)) {
                if (!observer.OnPreparing()) {
                    preparingEnded = true;
                    stopAll();
                    return false;
                }
                asked = std::chrono::steady_clock::now();
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        return true;
    };

    bool emitEnded = false;         // the walk ended at a line; report says why
    bool outOfMemory = false;       // a table or a block could not grow here
    bool helperOutOfMemory = false; // ... or in the helper
    std::exception_ptr failure;     // thrown by the observer or the sink
    const auto helperWork = [&] {
        try {
            for (uint64_t r = 0; r < blocks; ++r) {
                if (!done.WaitFor(r + 1 > kRing ? r + 1 - kRing : 0, stop)) {
                    return;
                }
                Cut(ring[r % kRing], r * blockLines_);
                cut.Set(r + 1);
                LookUp(ring[r % kRing], 1);
                looked.Set(r + 1);
                if (stop) {
                    return;
                }
            }
        } catch (const std::bad_alloc&) {
            helperOutOfMemory = true;
            stopAll();
        }
    };
    const auto ownWork = [&] {
        try {
            for (uint64_t r = 0; r < blocks; ++r) {
                if (!(r == 0 ? waitAnswering(cut) : cut.WaitFor(r + 1, stop))) {
                    return;
                }
                LookUp(ring[r % kRing], 0);
                if (!(r == 0 ? waitAnswering(looked) : looked.WaitFor(r + 1, stop))) {
                    return;
                }
                if (!Emit(ring[r % kRing], observer, report)) {
                    emitEnded = true;
                    stopAll();
                    return;
                }
                done.Set(r + 1);
            }
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
            stopAll();
        } catch (...) {
            failure = std::current_exception();
            stopAll();
        }
    };

    std::thread helper;
    if (helperAllowed_ && blocks > 1) {
        try {
            helper = std::thread([&] {
                if (populateHalf(1, [&stop] { return !stop.load(); })) {
                    helperWork();
                }
            });
        } catch (const std::system_error&) {
            // No thread to be had: the walk takes both parts itself.
        }
    }
    if (helper.joinable()) {
        if (populateHalf(0, [&observer] { return observer.OnPreparing(); })) {
            ownWork();
        } else {
            preparingEnded = true;
            stopAll();
        }
        helper.join();
    } else {
        // One thread: a block at a time, through the same steps.
        try {
            for (uint64_t r = 0; r < blocks && !emitEnded; ++r) {
                Block& block = ring[0];
                Cut(block, r * blockLines_);
                LookUp(block, 1);
                LookUp(block, 0);
                emitEnded = !Emit(block, observer, report);
            }
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    if (preparingEnded) {
        return finish(WalkResult::Stopped, 0);
    }
    if (emitEnded) {
        return report;
    }
    if (outOfMemory || helperOutOfMemory) {
        return finish(WalkResult::OutOfMemory, 0);
    }
    try {
        FlushRun();
    } catch (const std::bad_alloc&) {
        return finish(WalkResult::OutOfMemory, 0);
    }
    return finish(WalkResult::Completed, layout_.lineCount);
}

} // namespace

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
};

// Scans [from, to) into state; asks stop() every stride bytes and returns
// false when it says to stop.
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
    for (size_t at = from; at < to; at += 64) {
        const ByteMasks m = MasksOf(data + at, std::min<size_t>(64, to - at));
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

} // namespace

FileLayout ScanLayout(std::string_view content, const KeepGoing& keepGoing, size_t splitFrom)
{
    FileLayout layout;
    if (content.empty()) {
        return layout;
    }
    const char* data = content.data();
    const size_t size = content.size();
    const auto askCaller = [&keepGoing] { return keepGoing && !keepGoing(); };

    // A large list is scanned in two halves at once, the second on a thread
    // of its own. Only this thread asks whether to go on, as often as a scan
    // by one thread would.
    ScanState first;
    ScanState second;
    bool split = false;
    bool complete = true;
    if (size >= splitFrom && size >= 2 && SecondCoreFree()) {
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
            split = true;
        } catch (const std::system_error&) {
            first = ScanState{};
        }
    }
    if (!split) {
        complete = ScanStretch(data, 0, size, kKeepGoingStride, first, askCaller);
    }
    if (!complete) {
        layout.complete = false;
        return layout;
    }
    ScanState s = first;
    if (split) {
        s.emptyLf += second.firstLf == s.lineStartLf;
        s.emptyCrLf += second.firstCrLf != kNowhere && second.firstCrLf - 1 == s.lineStartCrLf;
        s.lf += second.lf;
        s.crlf += second.crlf;
        s.emptyLf += second.emptyLf;
        s.emptyCrLf += second.emptyCrLf;
        if (second.lf > 0) {
            s.lineStartLf = second.lineStartLf;
        }
        if (second.crlf > 0) {
            s.lineStartCrLf = second.lineStartCrLf;
        }
    }
    if (s.crlf > 0) {
        layout.lineEnd = LineEnd::CrLf;
        layout.lineCount = s.crlf + 1;
        layout.nonEmptyLines = layout.lineCount - s.emptyCrLf - (s.lineStartCrLf == size);
    } else if (s.lf > 0) {
        layout.lineEnd = LineEnd::Lf;
        layout.lineCount = s.lf + 1;
        layout.nonEmptyLines = layout.lineCount - s.emptyLf - (s.lineStartLf == size);
    } else {
        layout.lineEnd = LineEnd::None;
        layout.lineCount = 1;
        layout.nonEmptyLines = 1;
    }
    return layout;
}

WalkReport FilterLines(std::string_view content, const FileLayout& layout,
                       const FilterOptions& options, WalkObserver& observer, LineSink& sink,
                       const WalkSettings& settings)
{
    if (content.size() > KeyTable::kMaxPosition) {
        WalkReport report;
        report.result = WalkResult::OutOfMemory;
        return report;
    }
    Walker walker(content, layout, options, sink, settings);
    return walker.Run(observer, settings.startEntries, settings.startDuplicates);
}

} // namespace lk
