#include "engine.hpp"

#include "kobaltsammlung/memory.hpp"
#include "kobaltsammlung/text.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <string>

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

// Open-addressing set of keys already taken. A slot holds the position of a
// kept line in the packed output (40 bits) and 24 further bits of its key's
// hash, so most mismatches are settled without touching the text. Slots are
// 8 bytes: the table of an 18-million-line list takes 256 MiB.
class KeyTable
{
public:
    static constexpr uint64_t kMaxPosition = (uint64_t{1} << 40) - 2;

    void Reserve(uint64_t expectedKeys, uint64_t contentSize)
    {
        // Room for all non-empty lines at a load of at most 3/4, but never
        // more than a quarter of the content's size up front; the table grows
        // when a list of very short, unique lines needs more.
        uint64_t wanted = expectedKeys + expectedKeys / 3 + 16;
        const uint64_t cap = contentSize / 4 / sizeof(uint64_t);
        if (wanted > cap) {
            wanted = cap < 1024 ? 1024 : cap;
        }
        Allocate(std::bit_ceil(wanted));
    }

    KeyTable() = default;
    KeyTable(const KeyTable&) = delete;
    KeyTable& operator=(const KeyTable&) = delete;
    ~KeyTable() { FreeLarge(slots_, capacity_ * sizeof(uint64_t)); }

    void Prefetch(uint64_t hash) const { __builtin_prefetch(&slots_[Index(hash)]); }

    // Prefetches the stored line that the key's first slot points to, if its
    // tag matches: the line a duplicate will be compared with.
    void PrefetchStored(uint64_t hash, const char* data) const
    {
        const uint64_t slot = slots_[Index(hash)];
        if (slot != 0 && (slot >> 40) == Tag(hash)) {
            // A line of 40 to 80 bytes often spans two cache lines.
            const char* line = data + (slot & kPositionMask) - 1;
            __builtin_prefetch(line);
            __builtin_prefetch(line + 64);
        }
    }

    // Calls equal(position) for every stored key whose hash tag matches.
    template <typename Equal> bool Contains(uint64_t hash, Equal&& equal) const
    {
        const uint64_t tag = Tag(hash);
        for (size_t i = Index(hash);; i = (i + 1) & mask_) {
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
        if (count_ + 1 > (capacity_ / 4) * 3) {
            Grow(rehash);
        }
        Place(hash, position);
        ++count_;
    }

private:
    static constexpr uint64_t kPositionMask = (uint64_t{1} << 40) - 1;

    static uint64_t Tag(uint64_t hash) { return hash & 0xFFFFFF; }
    size_t Index(uint64_t hash) const { return static_cast<size_t>(hash >> shift_); }

    // The new slots come zeroed (empty) from the system.
    void Allocate(uint64_t capacity)
    {
        auto* slots = static_cast<uint64_t*>(AllocateLarge(capacity * sizeof(uint64_t)));
        if (slots == nullptr) {
            throw std::bad_alloc();
        }
        slots_ = slots;
        capacity_ = static_cast<size_t>(capacity);
        mask_ = static_cast<size_t>(capacity - 1);
        shift_ = 64 - std::countr_zero(capacity);
        if (capacity == 1) {
            shift_ = 63; // never used: a table of one slot grows before its first insert
        }
    }

    void Place(uint64_t hash, uint64_t position)
    {
        size_t i = Index(hash);
        while (slots_[i] != 0) {
            i = (i + 1) & mask_;
        }
        slots_[i] = (Tag(hash) << 40) | (position + 1);
    }

    template <typename Rehash> void Grow(Rehash&& rehash)
    {
        uint64_t* old = slots_;
        const size_t oldCapacity = capacity_;
        try {
            Allocate(oldCapacity == 0 ? 1024 : oldCapacity * 2);
        } catch (const std::bad_alloc&) {
            slots_ = old;
            capacity_ = oldCapacity;
            mask_ = oldCapacity - 1;
            shift_ = 64 - std::countr_zero(static_cast<uint64_t>(oldCapacity));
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
    size_t mask_ = 0;
    int shift_ = 64;
    uint64_t count_ = 0;
};

class Walker
{
public:
    Walker(std::string_view content, const FileLayout& layout, const FilterOptions& options,
           LineSink& sink, uint64_t (*hash)(std::string_view))
        : data_(content.data()), size_(content.size()), layout_(layout), options_(options),
          sink_(sink), separator_(static_cast<char>(options.SeparatorCode)), hash_(hash)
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
    bool Equal(uint64_t position, std::string_view key, std::string_view comparable)
    {
        const char* stored = data_ + position;
        const size_t n = comparable.size();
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
            while (i < n) {
#if defined(__SSE2__)
                if (n - i >= 16) {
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
                if (n - i >= 8) {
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
                    break;
                }
                if (lower_[in[i]] != static_cast<unsigned char>(comparable[i])) {
                    return false;
                }
                ++i;
            }
            if (i < n) {
                FoldCase(StoredKey(position), mapping_, storedScratch_);
                return storedScratch_ == comparable;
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

    static constexpr size_t kBatch = 64;

    // A line cut ahead of the walk.
    struct Ahead
    {
        size_t start;
        size_t length;
        size_t keyLength;
        size_t foldedAt; // where the lower-case key starts in the batch's foldedKeys
        size_t foldedLength;
        uint64_t hash;
        bool separatorMissing;
    };

    struct Batch
    {
        uint64_t first = 0;
        size_t count = 0;
        Ahead lines[kBatch];
        std::string foldedKeys; // lower-case keys of the lines, one after the other
    };

    static constexpr size_t kNoRun = ~size_t{0};

    const char* data_;
    size_t size_;
    const FileLayout& layout_;
    const FilterOptions& options_;
    LineSink& sink_;
    size_t runStart_ = kNoRun; // the kept bytes not yet handed to the sink
    size_t runEnd_ = kNoRun;
    char separator_;
    uint64_t (*hash_)(std::string_view);
    CaseMapping mapping_ = CaseMapping::Utf8;
    const unsigned char* lower_ = nullptr;
    std::string_view lineEnd_;
    std::string storedScratch_;
    KeyTable table_;
};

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
    if (!options_.CaseSensitive) {
        // The case mapping depends on whether the whole list is UTF-8.
        bool utf8 = true;
        for (size_t start = 0; utf8 && start < size_;) {
            size_t end = std::min(size_, start + kKeepGoingStride);
            for (int k = 0; k < 3 && end < size_ && (data_[end] & 0xC0) == 0x80; ++k) {
                ++end; // never cut a UTF-8 sequence
            }
            utf8 = IsValidUtf8(std::string_view(data_ + start, end - start));
            start = end;
            if (start < size_ && !observer.OnPreparing()) {
                return finish(WalkResult::Stopped, 0);
            }
        }
        mapping_ = utf8 ? CaseMapping::Utf8 : CaseMapping::Windows1252;
        lower_ = LowerByteTable(mapping_);
    }
    try {
        table_.Reserve(layout_.nonEmptyLines, size_);
    } catch (const std::bad_alloc&) {
        return finish(WalkResult::OutOfMemory, 0);
    }
    const auto rehash = [this](uint64_t position) {
        std::string scratch;
        return Hash(Comparable(StoredKey(position), scratch));
    };

    // The walk is a pipeline over batches of lines, so that the cache misses
    // of a large table and of the stored keys overlap instead of queueing up
    // one line after the other: batch n+1 is cut, hashed and its table slots
    // prefetched; the stored lines that batch n's slots point to are
    // prefetched; then batch n is taken line by line in file order, exactly
    // as one line at a time would be. Nothing done ahead changes a result.
    size_t cursor = 0; // where the next line to be cut ahead starts
    uint64_t cutUpTo = 0;
    const auto cutBatch = [&](Batch& batch) {
        batch.first = cutUpTo;
        batch.count = static_cast<size_t>(std::min<uint64_t>(kBatch, layout_.lineCount - cutUpTo));
        batch.foldedKeys.clear();
        for (size_t k = 0; k < batch.count; ++k) {
            Ahead& a = batch.lines[k];
            const size_t lineEndAt = FindLineEnd(data_, cursor, size_, layout_.lineEnd);
            a.start = cursor;
            a.length = lineEndAt - cursor;
            a.keyLength = a.length;
            a.separatorMissing = false;
            a.hash = 0;
            cursor =
                lineEndAt == size_ ? size_ : lineEndAt + (layout_.lineEnd == LineEnd::CrLf ? 2 : 1);
            if (a.length == 0) {
                continue;
            }
            if (options_.MultiColumn) {
                const void* sep = std::memchr(data_ + a.start, separator_, a.length);
                if (sep == nullptr) {
                    a.separatorMissing = true;
                    continue;
                }
                a.keyLength =
                    static_cast<size_t>(static_cast<const char*>(sep) - (data_ + a.start));
            }
            const std::string_view key(data_ + a.start, a.keyLength);
            std::string_view comparable = key;
            if (!options_.CaseSensitive) {
                a.foldedAt = batch.foldedKeys.size();
                AppendFoldedCase(key, mapping_, batch.foldedKeys);
                a.foldedLength = batch.foldedKeys.size() - a.foldedAt;
                comparable = std::string_view(batch.foldedKeys).substr(a.foldedAt);
            }
            a.hash = Hash(comparable);
            table_.Prefetch(a.hash);
        }
        cutUpTo += batch.count;
    };

    Batch batches[2];
    int current = 0;
    try {
        if (layout_.lineCount > 0) {
            cutBatch(batches[current]);
        }
        while (batches[current].count > 0) {
            Batch& batch = batches[current];
            Batch& next = batches[1 - current];
            for (size_t k = 0; k < batch.count; ++k) {
                if (batch.lines[k].length != 0 && !batch.lines[k].separatorMissing) {
                    table_.PrefetchStored(batch.lines[k].hash, data_);
                }
            }
            next.count = 0;
            if (cutUpTo < layout_.lineCount) {
                cutBatch(next);
            }

            for (size_t k = 0; k < batch.count; ++k) {
                const uint64_t i = batch.first + k;
                const Ahead& a = batch.lines[k];
                observer.OnLine(i);
                if ((i & 31) == 0 &&
                    !observer.OnCheckpoint(i, report.entryCount, report.duplicateCount)) {
                    return finish(WalkResult::Stopped, i);
                }
                if (a.length == 0) {
                    continue;
                }
                if (a.separatorMissing) {
                    return finish(WalkResult::SeparatorMissing, i);
                }
                const std::string_view key(data_ + a.start, a.keyLength);
                const std::string_view comparable =
                    options_.CaseSensitive
                        ? key
                        : std::string_view(batch.foldedKeys).substr(a.foldedAt, a.foldedLength);
                const bool seen = table_.Contains(
                    a.hash, [&](uint64_t position) { return Equal(position, key, comparable); });
                if (seen) {
                    if (Increment(report.duplicateCount) == IncrementResult::Overflow) {
                        return finish(WalkResult::CountOverflow, i);
                    }
                    continue;
                }
                if (Increment(report.entryCount) == IncrementResult::Overflow) {
                    return finish(WalkResult::CountOverflow, i);
                }
                Keep(a.start, a.length);
                table_.Insert(a.hash, a.start, rehash);
            }
            current = 1 - current;
        }
        FlushRun();
    } catch (const std::bad_alloc&) {
        return finish(WalkResult::OutOfMemory, 0);
    }
    return finish(WalkResult::Completed, layout_.lineCount);
}

} // namespace

FileLayout ScanLayout(std::string_view content, const KeepGoing& keepGoing)
{
    FileLayout layout;
    if (content.empty()) {
        return layout;
    }
    uint64_t lf = 0;
    uint64_t crlf = 0;
    uint64_t emptyLf = 0;   // empty lines when cut at LF
    uint64_t emptyCrLf = 0; // empty lines when cut at CR LF
    size_t lineStartLf = 0;
    size_t lineStartCrLf = 0;
    const char* data = content.data();
    const size_t size = content.size();
    size_t from = 0;
    size_t askAt = kKeepGoingStride;
    while (from < size) {
        if (from >= askAt) {
            askAt = from + kKeepGoingStride;
            if (keepGoing && !keepGoing()) {
                layout.complete = false;
                return layout;
            }
        }
        const size_t windowEnd = std::min(size, askAt);
        const char* hit = FindLf(data + from, data + windowEnd);
        if (hit == nullptr) {
            from = windowEnd;
            continue;
        }
        const size_t at = static_cast<size_t>(hit - data);
        ++lf;
        emptyLf += at == lineStartLf;
        lineStartLf = at + 1;
        if (at > lineStartCrLf && data[at - 1] == '\r') {
            ++crlf;
            emptyCrLf += at - 1 == lineStartCrLf;
            lineStartCrLf = at + 1;
        }
        from = at + 1;
    }
    if (crlf > 0) {
        layout.lineEnd = LineEnd::CrLf;
        layout.lineCount = crlf + 1;
        layout.nonEmptyLines = layout.lineCount - emptyCrLf - (lineStartCrLf == size);
    } else if (lf > 0) {
        layout.lineEnd = LineEnd::Lf;
        layout.lineCount = lf + 1;
        layout.nonEmptyLines = layout.lineCount - emptyLf - (lineStartLf == size);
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
    Walker walker(content, layout, options, sink, settings.hash);
    return walker.Run(observer, settings.startEntries, settings.startDuplicates);
}

} // namespace lk
