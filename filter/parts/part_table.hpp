// The table in which a run in parts looks up the keys of one part.
#pragma once

#include "filter/keep/key_groups.hpp"
#include "filter/options.hpp"
#include "filter/parts/long_line.hpp"
#include "filter/parts/spill.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace lk {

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

} // namespace lk
