#include "engine.hpp"

#include "kobaltsammlung/text.hpp"

#include <bit>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace lk {
namespace {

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
        const void* hit = std::memchr(data + from, '\n', end - from);
        if (hit == nullptr) {
            return end;
        }
        const size_t lf = static_cast<size_t>(static_cast<const char*>(hit) - data);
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
        if (count_ + 1 > (slots_.size() / 4) * 3) {
            Grow(rehash);
        }
        Place(hash, position);
        ++count_;
    }

private:
    static constexpr uint64_t kPositionMask = (uint64_t{1} << 40) - 1;

    static uint64_t Tag(uint64_t hash) { return hash & 0xFFFFFF; }
    size_t Index(uint64_t hash) const { return static_cast<size_t>(hash >> shift_); }

    void Allocate(uint64_t capacity)
    {
        slots_.assign(static_cast<size_t>(capacity), 0);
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
        std::vector<uint64_t> old;
        old.swap(slots_);
        Allocate(old.empty() ? 1024 : old.size() * 2);
        for (const uint64_t slot : old) {
            if (slot != 0) {
                const uint64_t position = (slot & kPositionMask) - 1;
                Place(rehash(position), position);
            }
        }
    }

    std::vector<uint64_t> slots_;
    size_t mask_ = 0;
    int shift_ = 64;
    uint64_t count_ = 0;
};

class Walker
{
public:
    Walker(ByteBuffer& buffer, const FileLayout& layout, const FilterOptions& options)
        : data_(buffer.data()), size_(buffer.size()), layout_(layout), options_(options),
          separator_(static_cast<char>(options.SeparatorCode))
    {
        if (!options.CaseSensitive) {
            mapping_ = ChooseCaseMapping(buffer.view());
        }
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

    static uint64_t Hash(std::string_view bytes) { return XXH3_64bits(bytes.data(), bytes.size()); }

    // The key of a kept line in the packed output.
    std::string_view StoredKey(uint64_t position) const
    {
        const char* start = data_ + position;
        const size_t room = out_ - position;
        if (options_.MultiColumn) {
            const void* sep = std::memchr(start, separator_, room);
            return {start, static_cast<size_t>(static_cast<const char*>(sep) - start)};
        }
        // Every kept line carries its line end, so this always finds one.
        return {start, FindLineEnd(data_, position, out_, layout_.lineEnd == LineEnd::None
                                                             ? LineEnd::CrLf
                                                             : layout_.lineEnd) -
                           position};
    }

    bool Equal(uint64_t position, std::string_view key, std::string_view comparable)
    {
        const char* stored = data_ + position;
        if (options_.CaseSensitive) {
            // A stored key that matches for key.size() bytes is the same key
            // exactly when its own end follows: a line end or the separator,
            // neither of which can occur inside the key.
            if (std::memcmp(stored, key.data(), key.size()) != 0) {
                return false;
            }
            if (options_.MultiColumn) {
                return stored[key.size()] == separator_;
            }
            return std::memcmp(stored + key.size(), lineEnd_.data(), lineEnd_.size()) == 0;
        }
        FoldCase(StoredKey(position), mapping_, storedScratch_);
        return storedScratch_ == comparable;
    }

    char* data_;
    size_t size_;
    const FileLayout& layout_;
    const FilterOptions& options_;
    char separator_;
    CaseMapping mapping_ = CaseMapping::Utf8;
    std::string_view lineEnd_;
    size_t out_ = 0; // end of the packed output
    std::string keyScratch_;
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
        report.outputSize = out_;
        return report;
    };
    try {
        table_.Reserve(layout_.nonEmptyLines, size_);
    } catch (const std::bad_alloc&) {
        return finish(WalkResult::OutOfMemory, 0);
    }
    const auto rehash = [this](uint64_t position) {
        std::string scratch;
        return Hash(Comparable(StoredKey(position), scratch));
    };

    size_t pos = 0;
    try {
        for (uint64_t i = 0; i < layout_.lineCount; ++i) {
            observer.OnLine(i);
            if ((i & 31) == 0 &&
                !observer.OnCheckpoint(i, report.entryCount, report.duplicateCount)) {
                return finish(WalkResult::Stopped, i);
            }
            const size_t lineEndAt = FindLineEnd(data_, pos, size_, layout_.lineEnd);
            const size_t length = lineEndAt - pos;
            const size_t next =
                lineEndAt == size_ ? size_ : lineEndAt + (layout_.lineEnd == LineEnd::CrLf ? 2 : 1);
            if (length == 0) {
                pos = next;
                continue;
            }
            std::string_view key(data_ + pos, length);
            if (options_.MultiColumn) {
                const void* sep = std::memchr(key.data(), separator_, key.size());
                if (sep == nullptr) {
                    return finish(WalkResult::SeparatorMissing, i);
                }
                key = key.substr(0, static_cast<size_t>(static_cast<const char*>(sep) - key.data()));
            }
            const std::string_view comparable = Comparable(key, keyScratch_);
            const uint64_t hash = Hash(comparable);
            const bool seen = table_.Contains(
                hash, [&](uint64_t position) { return Equal(position, key, comparable); });
            if (seen) {
                if (Increment(report.duplicateCount) == IncrementResult::Overflow) {
                    return finish(WalkResult::CountOverflow, i);
                }
            } else {
                if (Increment(report.entryCount) == IncrementResult::Overflow) {
                    return finish(WalkResult::CountOverflow, i);
                }
                // Pack the line to the front; it never overtakes unread bytes.
                const size_t at = out_;
                std::memmove(data_ + at, data_ + pos, length);
                std::memcpy(data_ + at + length, lineEnd_.data(), lineEnd_.size());
                out_ = at + length + lineEnd_.size();
                table_.Insert(hash, at, rehash);
            }
            pos = next;
        }
    } catch (const std::bad_alloc&) {
        return finish(WalkResult::OutOfMemory, 0);
    }
    return finish(WalkResult::Completed, layout_.lineCount);
}

} // namespace

FileLayout ScanLayout(std::string_view content)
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
    while (from < size) {
        const void* hit = std::memchr(data + from, '\n', size - from);
        if (hit == nullptr) {
            break;
        }
        const size_t at = static_cast<size_t>(static_cast<const char*>(hit) - data);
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

WalkReport FilterLines(ByteBuffer& buffer, const FileLayout& layout, const FilterOptions& options,
                       WalkObserver& observer, int32_t startEntries, int32_t startDuplicates)
{
    if (buffer.size() > KeyTable::kMaxPosition || buffer.capacity() < buffer.size() + kFilterSlack) {
        WalkReport report;
        report.result = WalkResult::OutOfMemory;
        return report;
    }
    Walker walker(buffer, layout, options);
    return walker.Run(observer, startEntries, startDuplicates);
}

} // namespace lk
