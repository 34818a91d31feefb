// Sorting a walk's notes by a place in the list (where a line starts): a
// bucket sort in place. The notes are dealt into buckets by the top bits of
// their place, each small enough to be sorted within the caches, then every
// bucket is sorted. No memory beyond the notes' own and a few kilobytes: the
// notes already take their share of the list's budget.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

namespace lk {

// Deals [first, first + begin.back()) in place into the buckets that
// bucketOf names, bucket b taking [begin[b], begin[b + 1]).
//
// A hand takes the note from the next free slot of a bucket, leaving a hole
// there; it puts the note it holds into the next free slot of that note's
// bucket, taking the note that was there, until it holds one of the bucket
// its hole is in. Each step reads a slot at a random place in the range, a
// miss of the caches, and needs the note read before: one hand would wait
// for every one. So sixteen hands deal at once, each slot fetched ahead while
// the other hands take their turns, and dozens of misses are under way.
template <typename It, typename BucketOf>
void DealIntoBuckets(It first, const std::vector<size_t>& begin, BucketOf bucketOf)
{
    using T = typename std::iterator_traits<It>::value_type;
    struct Hand
    {
        T note;
        size_t hole;   // the free slot this hand fills last
        size_t home;   // the bucket of that slot
        size_t bucket; // the bucket of the note it holds
        bool dealing;
    };
    constexpr int kHands = 16;
    const size_t buckets = begin.size() - 1;
    std::vector<size_t> next(begin.begin(), begin.end() - 1);
    const auto at = [&](size_t slot) -> T& { return first[static_cast<std::ptrdiff_t>(slot)]; };
    const auto hold = [&](Hand& hand, T&& note) {
        hand.note = std::move(note);
        hand.bucket = bucketOf(hand.note);
        __builtin_prefetch(&at(std::min(next[hand.bucket], begin[hand.bucket + 1] - 1)));
    };
    size_t from = 0; // the first bucket that may still have free slots
    const auto take = [&](Hand& hand) {
        while (from < buckets && next[from] == begin[from + 1]) {
            ++from;
        }
        hand.dealing = from < buckets;
        if (hand.dealing) {
            hand.home = from;
            hand.hole = next[from]++;
            hold(hand, std::move(at(hand.hole)));
        }
    };
    std::array<Hand, kHands> hands;
    for (Hand& hand : hands) {
        take(hand);
    }
    for (bool dealing = true; dealing;) {
        dealing = false;
        for (Hand& hand : hands) {
            if (!hand.dealing) {
                continue;
            }
            dealing = true;
            const size_t b = hand.bucket;
            if (b == hand.home) {
                at(hand.hole) = std::move(hand.note);
                take(hand);
            } else if (next[b] < begin[b + 1]) {
                hold(hand, std::exchange(at(next[b]++), std::move(hand.note)));
            } else {
                // The bucket's last free slots are the holes of other
                // hands: the note fills one, and this hand takes on what
                // that hand held.
                for (Hand& other : hands) {
                    if (other.dealing && other.home == b && &other != &hand) {
                        at(other.hole) = std::move(hand.note);
                        T held = std::move(other.note);
                        take(other);
                        hold(hand, std::move(held));
                        break;
                    }
                }
            }
        }
    }
}

// How many notes a bucket takes when a bucket is dealt once more.
inline constexpr size_t kInCache = 4;

// Sorts [first, last) by less, a strict total order that orders by
// place(element) first. The buckets take about perBucket notes each: a
// thousand, 16 kilobytes, that stay in the caches while they are dealt once
// more into buckets of a few, whose sort is a few steps of an insertion sort.
// (A sort of a thousand by comparing costs three times as much: half of its
// comparisons go against the guess of the processor.)
template <typename It, typename Place, typename Less>
void SortByPlace(It first, It last, Place place, Less less, size_t perBucket = 1024)
{
    const size_t n = static_cast<size_t>(last - first);
    if (n < 4 * perBucket) {
        std::sort(first, last, less);
        return;
    }
    uint64_t lowest = UINT64_MAX;
    uint64_t highest = 0;
    for (It x = first; x != last; ++x) {
        lowest = std::min(lowest, place(*x));
        highest = std::max(highest, place(*x));
    }
    const int placeBits = static_cast<int>(std::bit_width(highest - lowest));
    const int bucketBits =
        std::min({static_cast<int>(std::bit_width(n / perBucket)) - 1, 16, placeBits});
    const int shift = placeBits - bucketBits;
    const size_t buckets = size_t{1} << bucketBits;
    const auto bucketOf = [&](const auto& x) {
        return static_cast<size_t>((place(x) - lowest) >> shift);
    };

    std::vector<size_t> begin(buckets + 1, 0);
    for (It x = first; x != last; ++x) {
        ++begin[bucketOf(*x) + 1];
    }
    for (size_t b = 0; b < buckets; ++b) {
        begin[b + 1] += begin[b];
    }
    DealIntoBuckets(first, begin, bucketOf);
    for (size_t b = 0; b < buckets; ++b) {
        const It from = first + static_cast<std::ptrdiff_t>(begin[b]);
        const It to = first + static_cast<std::ptrdiff_t>(begin[b + 1]);
        if (perBucket > kInCache) {
            SortByPlace(from, to, place, less, kInCache);
        } else {
            std::sort(from, to, less);
        }
    }
}

} // namespace lk
