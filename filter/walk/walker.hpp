// The steps of a walk through a list's lines, a block of lines at a time:
// cutting the lines and forming their keys, looking the keys up, and handing
// the lines on in file order. walk_pipeline.cpp runs these steps on one or two
// threads.
#pragma once

#include "filter/keep/key_groups.hpp"
#include "filter/keys/casefold.hpp"
#include "filter/keys/line_key.hpp"
#include "filter/lines/line_ends.hpp"
#include "filter/walk/engine.hpp"
#include "filter/walk/key_table.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lk {

// The walk's lines are looked up in two halves of the key space, each with a
// table of its own: a line's key always falls into the same half, so each
// half sees its keys in file order and decides alone whether a line is the
// first of its key. That lets two cores share the lookups, where the time
// goes: probing a large table and comparing with stored lines at random
// places in the list.
inline constexpr int kParts = 2;

// A line's foldedAt when its lower-case key is not in the block.
inline constexpr size_t kFoldedInPieces = ~size_t{0};

// A line cut ahead of the walk.
struct WalkLine
{
    size_t start;
    size_t length;
    size_t keyLength;
    size_t foldedAt; // where the lower-case key starts in the block's folded keys,
                     // or kFoldedInPieces
    size_t foldedLength;
    uint64_t hash;
    bool separatorMissing;
    bool header;            // the header line: kept as it is, never compared
    bool blank;             // blanks only, with blanks ignored: dropped as an empty line
    bool noKey;             // key fields all empty: kept, compared with nothing
    uint32_t missingColumn; // with separatorMissing: the key column the line lacks; 0 for none
    // In a list whose lines are lower-cased by their own bytes: the lower-case
    // key may hold a byte from 0x80 on (false: it holds none), and it was
    // lower-cased as UTF-8 (an ASCII key may say either: ASCII is lower-cased
    // alike both ways).
    bool foldedHigh;
    bool foldedUtf8;
};

// A run of lines on its way through the walk: cut and hashed, looked up in
// both halves, then counted and handed to the sink in file order.
struct WalkBlock
{
    uint64_t first = 0;
    size_t count = 0;
    std::vector<WalkLine> lines;
    // Lower-case keys: first the block's text lower-cased as a whole, as far
    // as that goes (textBytes), then the keys of the other lines, one after
    // the other.
    std::string folded;
    size_t textBytes = 0;
    std::vector<uint32_t> lookups[kParts]; // the lines each half looks up
    // Per line: an earlier line has its key. Each half writes its own, so
    // that the two threads never write to the same cache line.
    std::vector<uint8_t> seen[kParts];
    // Per line seen, when removed lines are recorded: where the kept line
    // with its key starts.
    std::vector<uint64_t> keptAt[kParts];
    bool keysFormed = true; // keys as text: Cut formed them, else FormKeys is to
};

// Which half a hash belongs to: the helper's (1) when bits 24 to 31, between
// the tag (low 24) and the table index (the top bits), fall below its share
// of 256, so that neither tag nor index loses spread.
inline int PartOf(uint64_t hash, uint32_t helperShare)
{
    return ((hash >> 24) & 0xFF) < helperShare ? 1 : 0;
}

class Walker
{
public:
    Walker(std::string_view content, const FileLayout& layout, const FilterOptions& options,
           LineSink& sink, const WalkSettings& settings);

    // Whether a second thread may help: more than one processor, and the
    // settings allow it.
    bool HelperAllowed() const { return helperAllowed_; }
    uint64_t LineCount() const { return layout_.lineCount; }
    uint64_t BlockCount() const { return (layout_.lineCount + blockLines_ - 1) / blockLines_; }

    // Before the first block, in this order. When case is ignored, the case
    // mapping follows from whether the whole list is UTF-8, and in a list that
    // is not, from each line's own bytes; false when the
    // observer said to stop meanwhile. Then the tables get their first size
    // (throws std::bad_alloc).
    bool PrepareCaseMapping(WalkObserver& observer);
    void ReserveTables();
    // With key columns named in the header: finds them there. False, with
    // report told which name is missing, when one is not there.
    bool TakeHeader(WalkReport& report);
    // With other lists (WalkSettings::others), after ReserveTables: their
    // keys go into the tables first, each once, so that every line of the
    // list with such a key is found there. False, with report told which
    // list and line, when a line of one lacks its key, or its header a
    // named column (see walk_others.cpp).
    bool TakeOtherKeys(WalkReport& report);
    // How many bytes the other lists' contents take together.
    uint64_t OtherBytes() const;

    // The tables' pages take a while to come from the system the first time
    // (in a virtual machine up to a few milliseconds per 2 MiB): two threads
    // share that before the first block, each taking one half of each table,
    // in pieces with goOn() asked between them. False when it said no.
    template <typename GoOn> bool PopulateTables(int half, GoOn&& goOn);

    // The steps of the block of the given number: Cut, then LookUp for both parts (on any thread,
    // each part on one thread only), then Emit, in block order.
    void Cut(WalkBlock& block, uint64_t number, bool formKeys = true);
    // Keys as text: formKeys false leaves a block's keys to FormKeys, on the
    // calling thread, before the block is looked up (block.keysFormed).
    // The helper leaves them whenever it is less than two blocks ahead of
    // the calling thread, which would soon wait for it, and forms them
    // otherwise: how long keys take to form differs severalfold between the
    // rules (spellings against key columns), so no fixed share of the blocks
    // balances the two threads for all. (Leaving only blocks the calling
    // thread already waits for leaves it none: it is always still busy with
    // the one before when the helper starts a block.) (The helper then looks up
    // nothing, kHelperShareAsText, so it never looks at a block before its keys are there.)
    void FormKeys(WalkBlock& block);
    void LookUp(WalkBlock& block, int part);
    // Returns false when the walk ends in this block; report says why.
    bool Emit(const WalkBlock& block, WalkObserver& observer, WalkReport& report);
    // Hands the sink what the kept lines left in the run (after the last block).
    void FlushRun();

private:
    static constexpr size_t kBlockLines = 8192;
    static constexpr size_t kNoRun = ~size_t{0};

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
        KeyScratch keyScratch; // keys as text: forming a stored line's key again
        std::vector<Match> matches;
        std::vector<size_t> placed; // slots taken by the block's new keys
    };

    // Called for every line or every match: walker.cpp, the only place that
    // calls them, defines them inline, so that the hot loops get them inlined.
    std::string_view Comparable(std::string_view key, CaseMapping mapping,
                                std::string& scratch) const;
    CaseMapping MappingOfStored(uint64_t position) const;
    std::string_view ComparableOf(const WalkBlock& block, const WalkLine& line) const;
    uint64_t Hash(std::string_view bytes) const;
    uint64_t Rehash(uint64_t position) const;
    std::string_view StoredKey(uint64_t position) const;
    bool Equal(uint64_t position, const WalkBlock& block, const WalkLine& line, Part& part) const;
    std::string_view StoredLine(uint64_t position) const;
    bool EqualAsText(uint64_t position, const WalkBlock& block, const WalkLine& line,
                     Part& part) const;
    void CutAsText(WalkBlock& block, WalkLine& line, size_t k, KeyScratch& scratch);
    bool EqualByMapping(uint64_t position, std::string_view comparable, CaseMapping mapping,
                        std::string& scratch) const;
    bool EndsAfter(const char* stored, size_t length) const;
    bool FoldTextOf(WalkBlock& block, WalkLine& line, size_t textFrom, size_t& folded) const;
    // Keys lower-cased a piece at a time (filter/keys/long_key.hpp).
    bool FoldsInPieces(const WalkBlock& block, WalkLine& line) const;
    uint64_t HashInPieces(std::string_view key, CaseMapping mapping) const;
    bool EqualInPieces(uint64_t position, const WalkLine& line) const;
    bool PlaceOrMatch(WalkBlock& block, int part);
    // Keys of other lists: places from size_ on (walk_others.cpp), each
    // list's content after the one before.
    struct OtherList
    {
        std::string_view content;
        LineEnd lineEnd;
        uint64_t from; // the place of its first byte
        KeyRule rule;  // its own: whether it is UTF-8, its header's columns
    };
    const OtherList& OtherAt(uint64_t position) const;
    KeyStatus OtherKey(const OtherList& other, std::string_view line, std::string& out,
                       KeyScratch& scratch, uint32_t& missingColumn) const;
    std::string_view OtherLine(const OtherList& other, uint64_t position) const;
    uint64_t OtherHash(uint64_t position) const;
    bool EqualOther(uint64_t position, const WalkBlock& block, const WalkLine& line,
                    Part& part) const;
    void LookUpOneByOne(WalkBlock& block, int part);
    void Keep(size_t start, size_t length);
    void FlushKept();

    const char* data_;
    size_t size_;
    const FileLayout& layout_;
    const FilterOptions& options_;
    LineSink& sink_;
    KeyRule rule_; // what makes a line's key; whether the list is UTF-8 is known after the check
    bool asText_;  // keys are decoded text (rule_.decoded)
    uint32_t helperShare_; // see kHelperShare
    char separator_;
    uint64_t (*hash_)(std::string_view);
    size_t longKeysFrom_;
    size_t blockLines_;
    bool helperAllowed_;
    // The helper also cuts every line and forms its key, this thread hands
    // the kept lines to the sink: the helper's share of the lookups (of 256)
    // that balances the two is 5/16, whether a key is lower-cased first or
    // not, measured on whole runs of the standard list of listgen, where the
    // file's writer takes its share of the processor too. Keys as text take
    // the helper longer to form than all the lookups take this thread: then
    // this thread looks them all up.
    static constexpr uint32_t kHelperShare = 80;
    static constexpr uint32_t kHelperShareAsText = 0;
    static_assert(kHelperShareAsText == 0,
                  "keys left to FormKeys need a helper that looks up nothing");
    RemovedLines* removed_;
    std::vector<Removal>* notes_;          // see WalkSettings::notes
    std::vector<uint64_t>* blankStarts_;   // see WalkSettings::blankStarts
    std::vector<uint64_t>* noKeyStarts_;   // see WalkSettings::noKeyStarts
    const std::vector<OtherText>* others_; // see WalkSettings::others
    std::vector<OtherList> otherLists_;    // how their keys are formed, and where they lie
    bool keptAtWanted_;                    // either of them is set, or others_
    CaseMapping mapping_ = CaseMapping::Utf8;
    bool mappingPerLine_ = false; // the list is not UTF-8 as a whole
    const unsigned char* lower_ = nullptr;
    bool foldingMakesSeparator_ = false; // then stored keys are lower-cased whole to compare
    std::string_view lineEnd_;
    // The walking thread's state and the cutting thread's state sit on
    // cache lines of their own: both change with every line.
    alignas(64) size_t runStart_ = kNoRun; // the kept bytes not yet handed to the sink
    size_t runEnd_ = kNoRun;
    alignas(64) size_t cursor_ = 0;                 // where the next line to be cut starts
    LineEnds lineEnds_;                             // and where it ends
    KeyScratch cutScratch_;                         // keys as text: the cutting thread's
    CaseMapping likelyMapping_ = CaseMapping::Utf8; // see AppendFoldedCaseByLine
    KeyScratch formScratch_; // keys as text: the calling thread's, for FormKeys
    alignas(64) Part parts_[kParts];
};

template <typename GoOn> bool Walker::PopulateTables(int half, GoOn&& goOn)
{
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
}

// How the kept line that starts at position is lower-cased.
inline CaseMapping Walker::MappingOfStored(uint64_t position) const
{
    if (!mappingPerLine_) {
        return mapping_;
    }
    const size_t end = FindLineEnd(data_, position, size_, layout_.lineEnd);
    return rule_.MappingOf({data_ + position, end - position});
}

inline std::string_view Walker::ComparableOf(const WalkBlock& block, const WalkLine& line) const
{
    if (asText_) {
        return std::string_view(block.folded).substr(line.foldedAt, line.foldedLength);
    }
    if (options_.caseSensitive) {
        return {data_ + line.start, line.keyLength};
    }
    if (line.foldedAt == kFoldedInPieces) {
        return {}; // not in the block: Equal compares it in pieces
    }
    return std::string_view(block.folded).substr(line.foldedAt, line.foldedLength);
}

inline uint64_t Walker::Hash(std::string_view bytes) const
{
    return hash_ != nullptr ? hash_(bytes) : KeyHash(bytes);
}

} // namespace lk
