// The set of keys already taken in a walk: where each kept line stands in
// the list, found by its key's hash.
#pragma once

#include "kobaltsammlung/memory.hpp"

#include <cstddef>
#include <cstdint>
#include <new>

namespace lk {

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

    // Room for keys keys at a load of at most 4/5, made once before the walk:
    // 10 bytes per key. A table that grows holds its old and its new slots
    // at once, half as much again at the moment memory is scarcest.
    void Reserve(uint64_t keys) { Allocate(keys + keys / 4 + 16); }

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
    // stored key again should the table have to grow: only when it gets far
    // more keys than it was made for.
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

} // namespace lk
