#include "filter/parts/part_decision.hpp"

#include "filter/keep/key_groups.hpp"
#include "filter/parts/list_stream.hpp"
#include "filter/parts/part_budget.hpp"
#include "filter/parts/part_counts.hpp"
#include "filter/parts/spill.hpp"
#include "kobaltsammlung/sys.hpp"
#include "kobaltsammlung/temp_folder.hpp"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lk {
namespace {

// Past this depth a part is decided whatever its table takes: a split
// that far down no longer parts its keys (it cannot happen with a hash that
// spreads them).
constexpr int kMaxDepth = 16;

// The keys of one part, each kept once, with where its first line starts,
// in at most a given number of bytes. A table that follows its keys also
// counts each key's lines and notes the one more the keep rule needs
// (KeyLines): the count in the slot, the line's start in front of the key.
// With other lists, each key also has in front how the removed lines name
// the first other line with it (kNowhere: none); the slots stay as small as
// without them.
class PartTable
{
public:
    PartTable(uint64_t budget, bool bounded, const ContentFile& content, bool follow, KeepRule keep,
              bool others)
        : slots_(1024), content_(content), budget_(budget), bounded_(bounded),
          extra_(follow ? sizeof(uint64_t) : 0), found_(others ? sizeof(uint64_t) : 0), keep_(keep),
          blockSize_(static_cast<size_t>(
              std::clamp<uint64_t>(budget / 8, uint64_t{64} << 10, uint64_t{16} << 20)))
    {
    }

    // The start of the first line with this record's key, kNone when it is
    // new (then it is taken in), kFull when taking it in would pass the
    // budget (an empty table takes any key), or kFailed when a key by its
    // place could not be read (error()). Into elsewhere, how the removed
    // lines name the other list's line with the key, or kNowhere.
    static constexpr uint64_t kNone = ~uint64_t{0};
    static constexpr uint64_t kFull = kNone - 1;
    static constexpr uint64_t kFailed = kNone - 2;
    static constexpr uint64_t kNowhere = ~uint64_t{0};
    uint64_t FindOrAdd(const SpillRecord& record, uint64_t& elsewhere)
    {
        elsewhere = kNowhere;
        bool found = false;
        size_t i = 0;
        if (!Probe(record, i, found)) {
            return kFailed;
        }
        if (found) {
            Slot& slot = slots_[i];
            if (record.fromOther()) {
                return slot.start; // a later line of an other list names nothing
            }
            elsewhere = Elsewhere(slot);
            if (slot.start == kNone) {
                // The list's first line with a key of the other lists.
                const KeyLines first = FirstLine(record.start);
                slot.start = record.start;
                slot.count = 1;
                std::memcpy(slot.key - extra_, &first.other, extra_);
                return kNone;
            }
            if (extra_ != 0) {
                KeyLines key = LinesOf(slot);
                NextLine(key, record.start, keep_);
                slot.count = static_cast<uint32_t>(std::min<uint64_t>(key.count, kMaxCount));
                std::memcpy(slot.key - extra_, &key.other, extra_);
            }
            return slot.start;
        }
        char place[kPlaceBytes];
        std::string_view key = record.key;
        if (record.byPlace()) {
            std::memcpy(place, &record.placeLength, 8);
            std::memcpy(place + 8, &record.comparedLength, 8);
            place[16] = static_cast<char>(record.fold);
            key = std::string_view(place, kPlaceBytes);
        }
        const bool grow = (count_ + 1) * 2 > slots_.size();
        const size_t need = found_ + extra_ + std::max<size_t>(key.size(), 1);
        const bool newBlock = blocks_.empty() || need > lastBlock_ - used_;
        // While the table grows, the old slots and the new are held at once.
        const uint64_t peak = slots_.size() * sizeof(Slot) * (grow ? 3 : 1) + blockBytes_ +
                              (newBlock ? std::max(need, blockSize_) : 0);
        if (bounded_ && count_ > 0 && peak > budget_) {
            return kFull;
        }
        if (grow) {
            Grow();
            for (i = Index(record.hash) & (slots_.size() - 1); slots_[i].key != nullptr;
                 i = (i + 1) & (slots_.size() - 1)) {
            }
        }
        const KeyLines first = FirstLine(record.start);
        const bool other = record.fromOther();
        slots_[i] = {record.hash, other ? kNone : record.start,
                     Store(key, first.other, other ? record.start : kNowhere),
                     record.byPlace() ? kPlaceMark : static_cast<uint32_t>(key.size()),
                     other ? 0u : 1u};
        ++count_;
        return kNone;
    }

    // The lines of this record's key, which the table holds; false when a
    // key by its place could not be read (error()).
    bool Find(const SpillRecord& record, KeyLines& lines, uint64_t& elsewhere)
    {
        bool found = false;
        size_t i = 0;
        if (!Probe(record, i, found)) {
            return false;
        }
        if (!found) {
            error_ = EIO; // the part file changed between its two reads
            return false;
        }
        lines = LinesOf(slots_[i]);
        elsewhere = Elsewhere(slots_[i]);
        return true;
    }

    int error() const { return error_; }

private:
    struct Slot
    {
        uint64_t hash = 0;
        uint64_t start = 0;
        char* key = nullptr;
        uint32_t length = 0;
        uint32_t count = 0; // a following table's: the key's lines
    };

    // How the removed lines name the first other line with the slot's key
    // (its start is kNone until the list has a line with it), or kNowhere.
    uint64_t Elsewhere(const Slot& slot) const
    {
        uint64_t elsewhere = kNowhere;
        std::memcpy(&elsewhere, slot.key - extra_ - found_, found_);
        return elsewhere;
    }

    // The length of a key by its place: its numbers are stored as its key.
    static constexpr uint32_t kPlaceMark = ~uint32_t{0};
    // A key of more lines than this makes more duplicates than a run counts.
    static constexpr uint64_t kMaxCount = ~uint32_t{0};

    // The part was chosen by the hash modulo the part count: the table takes
    // its place from the other end.
    static size_t Index(uint64_t hash) { return static_cast<size_t>(hash >> 20); }

    // The slot of the record's key (found), or the empty one where it would
    // go, into i; false when a key by its place could not be read.
    bool Probe(const SpillRecord& record, size_t& i, bool& found)
    {
        const uint64_t hash = record.hash;
        const size_t mask = slots_.size() - 1;
        found = false;
        for (i = Index(hash) & mask;; i = (i + 1) & mask) {
            const Slot& slot = slots_[i];
            if (slot.key == nullptr) {
                return true;
            }
            if (slot.hash != hash || ComparedLength(slot) != record.ComparedLength()) {
                continue;
            }
            if (slot.length != kPlaceMark && !record.byPlace()) {
                if (std::memcmp(slot.key, record.key.data(), record.key.size()) == 0) {
                    found = true;
                    return true;
                }
                continue;
            }
            bool same = false;
            const KeyPlace slotPlace = PlaceOf(slot);
            const KeyPlace recordPlace{record.start, record.placeLength, record.fold};
            if (!SameKeys(content_,
                          slot.length == kPlaceMark
                              ? ComparedKey{{}, &slotPlace}
                              : ComparedKey{std::string_view(slot.key, slot.length), nullptr},
                          record.byPlace() ? ComparedKey{{}, &recordPlace}
                                           : ComparedKey{record.key, nullptr},
                          same, error_)) {
                return false;
            }
            if (same) {
                found = true;
                return true;
            }
        }
    }

    KeyLines LinesOf(const Slot& slot) const
    {
        KeyLines lines = FirstLine(slot.start);
        if (extra_ != 0) {
            lines.count = slot.count;
            std::memcpy(&lines.other, slot.key - extra_, extra_);
        }
        return lines;
    }

    static uint64_t ComparedLength(const Slot& slot)
    {
        if (slot.length != kPlaceMark) {
            return slot.length;
        }
        uint64_t length = 0;
        std::memcpy(&length, slot.key + 8, 8);
        return length;
    }

    static KeyPlace PlaceOf(const Slot& slot)
    {
        KeyPlace place{slot.start, 0, KeyFold::None};
        if (slot.length == kPlaceMark) {
            std::memcpy(&place.length, slot.key, 8);
            place.fold = static_cast<KeyFold>(slot.key[16]);
        }
        return place;
    }

    // The key, behind the other line's start when the table follows its keys,
    // and behind where it was found elsewhere when there are other lists.
    char* Store(std::string_view key, uint64_t other, uint64_t elsewhere)
    {
        // An empty key still needs an address that is not nullptr.
        const size_t need = found_ + extra_ + std::max<size_t>(key.size(), 1);
        if (blocks_.empty() || need > lastBlock_ - used_) {
            lastBlock_ = std::max(need, blockSize_); // a key longer than a block gets its own
            blocks_.push_back(std::make_unique_for_overwrite<char[]>(lastBlock_));
            blockBytes_ += lastBlock_;
            used_ = 0;
        }
        char* at = blocks_.back().get() + used_;
        std::memcpy(at, &elsewhere, found_);
        std::memcpy(at + found_, &other, extra_);
        std::memcpy(at + found_ + extra_, key.data(), key.size());
        used_ += need;
        return at + found_ + extra_;
    }

    void Grow()
    {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        const size_t mask = slots_.size() - 1;
        for (const Slot& slot : old) {
            if (slot.key == nullptr) {
                continue;
            }
            size_t i = Index(slot.hash) & mask;
            while (slots_[i].key != nullptr) {
                i = (i + 1) & mask;
            }
            slots_[i] = slot;
        }
    }

    std::vector<Slot> slots_;
    size_t count_ = 0;
    const ContentFile& content_;
    int error_ = 0;
    uint64_t budget_;
    bool bounded_;
    size_t extra_; // bytes in front of each key: the other line's start, or none
    size_t found_; // and in front of those: where it was found elsewhere, or none
    KeepRule keep_;
    size_t blockSize_;
    std::vector<std::unique_ptr<char[]>> blocks_;
    uint64_t blockBytes_ = 0;
    size_t lastBlock_ = 0; // the size of the last block
    size_t used_ = 0;
};

// The records of a part file, front to back.
class RecordReader
{
public:
    RecordReader(const PartFile& part, size_t bufferBytes)
        : reader_(part.fd, 0, part.bytes), bytes_(part.bytes),
          buffer_(static_cast<size_t>(std::min<uint64_t>(part.bytes, bufferBytes)) + 64, '\0')
    {
    }

    // The next record; false after the last or when a read failed (error()).
    bool Next(SpillRecord& record)
    {
        for (;;) {
            uint32_t keyLength = 0;
            if (length_ - at_ >= kRecordHeader) {
                std::memcpy(&keyLength, buffer_.data() + at_ + 24, 4);
                const bool byPlace = (keyLength & kByPlace) != 0;
                keyLength &= ~kByPlace;
                if (length_ - at_ >= kRecordHeader + keyLength) {
                    const char* r = buffer_.data() + at_;
                    std::memcpy(&record.hash, r, 8);
                    std::memcpy(&record.line, r + 8, 8);
                    std::memcpy(&record.start, r + 16, 8);
                    record.key = std::string_view(r + kRecordHeader, byPlace ? 0 : keyLength);
                    record.placeLength = 0;
                    if (byPlace) {
                        std::memcpy(&record.placeLength, r + 28, 8);
                        std::memcpy(&record.comparedLength, r + 36, 8);
                        record.fold = static_cast<KeyFold>(r[44]);
                    }
                    at_ += kRecordHeader + keyLength;
                    return true;
                }
            }
            if (reader_.done() == bytes_) {
                if (at_ != length_) {
                    error_ = EIO; // a record cut short
                }
                return false;
            }
            // A record cut by the end of the buffer is moved to its front, and
            // more read behind it.
            std::memmove(buffer_.data(), buffer_.data() + at_, length_ - at_);
            length_ -= at_;
            at_ = 0;
            if (kRecordHeader + keyLength > buffer_.size()) {
                buffer_.resize(kRecordHeader + keyLength);
            }
            const size_t n = reader_.Read(buffer_.data() + length_, buffer_.size() - length_);
            if (n == 0) {
                error_ = reader_.error() != 0 ? reader_.error() : EIO;
                return false;
            }
            length_ += n;
        }
    }

    uint64_t done() const { return reader_.done(); }
    int error() const { return error_; }

private:
    SequentialReader reader_;
    uint64_t bytes_;
    std::string buffer_;
    size_t length_ = 0;
    size_t at_ = 0;
    int error_ = 0;
};

DecideResult WriteFailure(int& error, int code)
{
    error = code != 0 ? code : EIO;
    return DecideResult::WriteFailed;
}

// Splits the part into smaller ones by the hash's bits for the next depth,
// decides each, and merges their duplicates into one file.
DecideResult SplitAndDecide(const PartFile& part, int depth, int pieces, const PartRule& rule,
                            const PartBudget& budget, const TempFolder& folder,
                            const ContentFile& content, DupFile& dups, int& error)
{
    SpillWriter split(folder, pieces, budget.SpillBuffer(pieces), depth + 1);
    if (split.error() != 0) {
        return WriteFailure(error, split.error());
    }
    RecordReader reader(part, budget.PartRead());
    for (SpillRecord record{}; reader.Next(record);) {
        if (!split.Add(record)) {
            return WriteFailure(error, split.error());
        }
    }
    if (reader.error() != 0) {
        error = reader.error();
        return DecideResult::ReadFailed;
    }
    if (!split.Flush()) {
        return WriteFailure(error, split.error());
    }
    std::vector<DupFile> decided;
    for (int i = 0; i < pieces; ++i) {
        DupFile piece;
        const DecideResult result =
            DecidePart({split.fd(i), split.bytes(i), split.records(i)}, depth + 1, rule, budget,
                       folder, content, piece, error);
        if (piece.fd >= 0) {
            decided.push_back(piece);
        }
        split.ClosePart(i);
        if (result != DecideResult::Done) {
            for (const DupFile& d : decided) {
                sys::Current().close(d.fd);
            }
            return result;
        }
    }
    DupMerge merge(decided, budget.MergeBuffer(pieces));
    const int fd = folder.NewFile();
    if (fd < 0) {
        return WriteFailure(error, errno);
    }
    DupWriter out(fd, budget.PartRead());
    for (Dup dup{}; merge.Next(dup);) {
        if (!out.Add(dup.line, dup.keptAt)) {
            return WriteFailure(error, out.error());
        }
    }
    if (merge.error() != 0) {
        error = merge.error();
        return DecideResult::ReadFailed;
    }
    return out.Finish(dups) ? DecideResult::Done : WriteFailure(error, out.error());
}

// The second reading of a part whose table followed its keys: each line
// decided by its key's lines, in line order; each repeated key counted at
// its first line.
DecideResult DecideFollowed(const PartFile& part, const PartRule& rule, const PartBudget& budget,
                            PartTable& table, DupWriter& out, int& error)
{
    RecordReader reader(part, budget.PartRead());
    for (SpillRecord record{}; reader.Next(record);) {
        if (record.fromOther()) {
            continue;
        }
        KeyLines key;
        uint64_t elsewhere = PartTable::kNowhere;
        if (!table.Find(record, key, elsewhere)) {
            error = table.error();
            return DecideResult::ReadFailed;
        }
        if (rule.counts != nullptr && record.start == key.first && key.count > 1 &&
            !rule.counts->Add({key.count, key.first, record.line + 1})) {
            return WriteFailure(error, rule.counts->error());
        }
        // A line whose key an other list has goes whatever the keep rule,
        // which still counts it among its key's lines, as the counts do.
        const uint64_t named =
            elsewhere != PartTable::kNowhere ? elsewhere : NamedLine(key, record.start, rule.keep);
        if (named != kStays && !out.Add(record.line, named)) {
            return WriteFailure(error, out.error());
        }
    }
    if (reader.error() != 0) {
        error = reader.error();
        return DecideResult::ReadFailed;
    }
    return DecideResult::Done;
}

} // namespace

DecideResult DecidePart(const PartFile& part, int depth, const PartRule& rule,
                        const PartBudget& budget, const TempFolder& folder,
                        const ContentFile& content, DupFile& dups, int& error)
{
    // Only the first line of each key staying, a line is decided as soon as
    // its key is looked up.
    const bool follow = rule.keep != KeepRule::First || rule.counts != nullptr;
    uint64_t readWhenFull = 0;
    {
        const int fd = folder.NewFile();
        if (fd < 0) {
            return WriteFailure(error, errno);
        }
        DupWriter out(fd, budget.PartRead());
        PartTable table(budget.Table(), depth < kMaxDepth, content, follow, rule.keep, rule.others);
        {
            RecordReader reader(part, budget.PartRead());
            for (SpillRecord record{}; reader.Next(record);) {
                uint64_t elsewhere = PartTable::kNowhere;
                const uint64_t kept = table.FindOrAdd(record, elsewhere);
                if (kept == PartTable::kFailed) {
                    error = table.error();
                    return DecideResult::ReadFailed;
                }
                if (kept == PartTable::kFull) {
                    readWhenFull = std::max<uint64_t>(reader.done(), 1);
                    break;
                }
                if (follow || record.fromOther()) {
                    continue;
                }
                const uint64_t named = elsewhere != PartTable::kNowhere ? elsewhere : kept;
                if (named != PartTable::kNone && !out.Add(record.line, named)) {
                    return WriteFailure(error, out.error());
                }
            }
            if (reader.error() != 0) {
                error = reader.error();
                return DecideResult::ReadFailed;
            }
        }
        if (readWhenFull == 0) {
            if (follow) {
                const DecideResult result = DecideFollowed(part, rule, budget, table, out, error);
                if (result != DecideResult::Done) {
                    return result;
                }
            }
            return out.Finish(dups) ? DecideResult::Done : WriteFailure(error, out.error());
        }
    }
    // The table filled after a share of the part: so many smaller parts
    // that each takes about half a table.
    const uint64_t pieces = 2 * part.bytes / readWhenFull + 2;
    return SplitAndDecide(part, depth, static_cast<int>(std::min<uint64_t>(pieces, 64)), rule,
                          budget, folder, content, dups, error);
}

} // namespace lk
