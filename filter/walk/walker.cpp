#include "filter/walk/walker.hpp"

#include "filter/keys/folded_compare.hpp"
#include "filter/keys/long_key.hpp"
#include "filter/walk/threads.hpp"
#include "filter/walk/utf8_check.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lk {
namespace {

inline uint64_t ShareOf(uint64_t amount, uint32_t share)
{
    return amount / 256 * share + amount % 256 * share / 256;
}

// The keys a half's table is made for: its share of the non-empty lines and
// more than eight standard deviations of how many hashes fall into it, so
// that the table grows only when the hash is not spreading the keys.
uint64_t KeysOfHalf(uint64_t lines, uint32_t share)
{
    const auto spread = static_cast<uint64_t>(std::sqrt(static_cast<double>(lines)));
    return std::min(lines, ShareOf(lines, share) + 4 * spread + 64);
}

} // namespace

Walker::Walker(std::string_view content, const FileLayout& layout, const FilterOptions& options,
               LineSink& sink, const WalkSettings& settings)
    : data_(content.data()), size_(content.size()), layout_(layout), options_(options), sink_(sink),
      rule_(KeyRule::Of(options, true)), asText_(rule_.decoded != nullptr),
      helperShare_(asText_ ? kHelperShareAsText : kHelperShare),
      separator_(static_cast<char>(options.separatorCode)), hash_(settings.hash),
      longKeysFrom_(settings.longKeysFrom != 0 ? settings.longKeysFrom : kLongKeyFrom),
      blockLines_(settings.blockLines != 0 ? settings.blockLines : kBlockLines),
      helperAllowed_(settings.threads != 1 && SecondCoreFree()), removed_(settings.removed),
      notes_(settings.notes), blankStarts_(settings.blankStarts),
      noKeyStarts_(settings.noKeyStarts), others_(settings.others),
      keptAtWanted_(removed_ != nullptr || notes_ != nullptr || others_ != nullptr),
      lineEnd_(LineEndBytes(layout.lineEnd)),
      lineEnds_(content.data(), content.size(), layout.lineEnd)
{
}

bool Walker::PrepareCaseMapping(WalkObserver& observer)
{
    const Utf8Answer answer =
        CheckListIsUtf8(std::string_view(data_, size_), helperAllowed_, observer);
    if (answer == Utf8Answer::Stopped) {
        return false;
    }
    mapping_ = answer == Utf8Answer::Utf8 ? CaseMapping::Utf8 : CaseMapping::Windows1252;
    // Only a list that fails the check as a whole needs a look at each line.
    mappingPerLine_ = answer != Utf8Answer::Utf8;
    rule_.listIsUtf8 = !mappingPerLine_;
    // Windows-1252's table covers ASCII's too, so in a list of both kinds
    // of lines it tells every byte that may become the separator.
    lower_ = LowerByteTable(mapping_);
    // A separator that another byte becomes in lower case ('a', from 'A')
    // can stand in a stored line where the lower-case key has that byte, so
    // a match of the bytes says nothing about where the stored key ends.
    if (options_.multiColumn) {
        const auto separator = static_cast<unsigned char>(separator_);
        for (int byte = 0; byte < 256; ++byte) {
            foldingMakesSeparator_ |= byte != separator && lower_[byte] == separator;
        }
    }
    return true;
}

void Walker::ReserveTables()
{
    uint64_t lines = layout_.nonEmptyLines;
    if (others_ != nullptr) {
        for (const OtherText& other : *others_) {
            lines += other.layout.nonEmptyLines;
        }
    }
    for (int part = 0; part < kParts; ++part) {
        const uint32_t share = part == 1 ? helperShare_ : 256 - helperShare_;
        parts_[part].table.Reserve(KeysOfHalf(lines, share));
    }
}

bool Walker::TakeHeader(WalkReport& report)
{
    if (!asText_ || !rule_.decoded->NeedsHeader() || size_ == 0) {
        return true;
    }
    const std::string_view line = StoredLine(0);
    return rule_.decoded->TakeHeader(line, rule_.ReadsAsUtf8(line), report.unknownColumn,
                                     report.headerNames);
}

// The key's bytes as compared: the key itself, or its lower-case form.
inline std::string_view Walker::Comparable(std::string_view key, CaseMapping mapping,
                                           std::string& scratch) const
{
    if (options_.caseSensitive) {
        return key;
    }
    FoldCase(key, mapping, scratch);
    return scratch;
}

// The hash of a stored key, formed again when a table grows.
uint64_t Walker::Rehash(uint64_t position) const
{
    if (position >= size_) {
        return OtherHash(position);
    }
    if (asText_) {
        std::string key;
        KeyScratch scratch;
        uint32_t missing = 0;
        rule_.FormKey(StoredLine(position), key, scratch, missing);
        return Hash(key);
    }
    const std::string_view key = StoredKey(position);
    if (!options_.caseSensitive && key.size() >= longKeysFrom_) {
        return HashInPieces(key, MappingOfStored(position));
    }
    std::string scratch;
    return Hash(Comparable(key, MappingOfStored(position), scratch));
}

// The key of a kept line. Only lines before the current one are looked at,
// so each has its line end behind it.
inline std::string_view Walker::StoredKey(uint64_t position) const
{
    const char* start = data_ + position;
    if (options_.multiColumn && *start != '"') {
        const void* sep = std::memchr(start, separator_, size_ - position);
        return {start, static_cast<size_t>(static_cast<const char*>(sep) - start)};
    }
    const size_t end = FindLineEnd(data_, position, size_, layout_.lineEnd);
    return {start, rule_.KeyLength({start, end - position})};
}

// The kept line that starts at position, without its line end.
inline std::string_view Walker::StoredLine(uint64_t position) const
{
    return {data_ + position, FindLineEnd(data_, position, size_, layout_.lineEnd) - position};
}

// Whether the kept line at position has the key of line, as text. Its key
// is formed again, as keeping every key would take more memory than the
// list; but a line's key follows from its bytes alone, and most duplicates
// are the same bytes as the line they repeat, so those need no key at all.
// Only a match of the hash's tag comes here, mostly a duplicate.
bool Walker::EqualAsText(uint64_t position, const WalkBlock& block, const WalkLine& line,
                         Part& part) const
{
    // The stored line comes before this one, with its line end behind it.
    const char* stored = data_ + position;
    if (layout_.lineEnd != LineEnd::None &&
        std::memcmp(stored, data_ + line.start, line.length) == 0 &&
        stored[line.length] == lineEnd_[0] &&
        (lineEnd_.size() == 1 || stored[line.length + 1] == lineEnd_[1])) {
        return true;
    }
    part.scratch.clear();
    uint32_t missing = 0;
    rule_.FormKey(StoredLine(position), part.scratch, part.keyScratch, missing);
    return part.scratch == ComparableOf(block, line);
}

// Whether the key stored at position is this line's key.
inline bool Walker::Equal(uint64_t position, const WalkBlock& block, const WalkLine& line,
                          Part& part) const
{
    if (position >= size_) [[unlikely]] {
        return EqualOther(position, block, line, part);
    }
    if (asText_) {
        return EqualAsText(position, block, line, part);
    }
    std::string& scratch = part.scratch;
    const char* stored = data_ + position;
    const std::string_view comparable = ComparableOf(block, line);
    if (options_.caseSensitive) {
        // The stored key comes before this one, so its bytes are there.
        return std::memcmp(stored, comparable.data(), comparable.size()) == 0 &&
               EndsAfter(stored, comparable.size());
    }
    if (line.foldedAt == kFoldedInPieces) {
        return EqualInPieces(position, line);
    }
    // Most duplicates are the same bytes, which lower-case alike wherever
    // both keys take the same mapping: always, but where a line's mapping
    // comes from the whole line and the key is only its first column.
    if (!(mappingPerLine_ && options_.multiColumn) &&
        std::memcmp(stored, data_ + line.start, line.keyLength) == 0 &&
        EndsAfter(stored, line.keyLength)) {
        return true;
    }
    if (mappingPerLine_ && !foldingMakesSeparator_) {
        const size_t n = comparable.size();
        // A stored line that matches a line lower-cased as UTF-8 that way
        // and ends there is UTF-8 all through: whole pairs of Latin-1 are
        // all that the fold takes on its way without looking further.
        if (line.foldedUtf8 && !options_.multiColumn) {
            if (MatchFolded(stored, size_ - position, comparable, CaseMapping::Utf8,
                            LowerByteTable(CaseMapping::Utf8)) == FoldedMatch::Matches &&
                EndsAfter(stored, n)) {
                return true;
            }
        }
        // Windows-1252 lower-cases bytes from 0x80 on to such bytes and ASCII
        // to ASCII, so stored bytes that match the key this way hold the
        // key's first byte from 0x80 on where it does: there the stored line
        // shows whether it may be UTF-8. Without such a byte they are ASCII,
        // which every mapping lower-cases alike. Only then is the stored
        // line's own mapping needed.
        if (MatchFolded(stored, size_ - position, comparable, CaseMapping::Windows1252,
                        LowerByteTable(CaseMapping::Windows1252)) == FoldedMatch::Matches &&
            (!line.foldedHigh ||
             !MayStartUtf8(std::string_view(stored, size_ - position)
                               .substr(FirstHighByte(std::string_view(stored, n)))))) {
            return EndsAfter(stored, n);
        }
    }
    return EqualByMapping(position, comparable, MappingOfStored(position), scratch);
}

// The same, lower-casing the stored key by the given mapping, its own.
inline bool Walker::EqualByMapping(uint64_t position, std::string_view comparable,
                                   CaseMapping mapping, std::string& scratch) const
{
    const char* stored = data_ + position;
    const FoldedMatch match =
        foldingMakesSeparator_
            ? FoldedMatch::Undecided
            : MatchFolded(stored, size_ - position, comparable, mapping,
                          mapping == mapping_ ? lower_ : LowerByteTable(mapping));
    switch (match) {
    case FoldedMatch::Differs:
        // Byte for byte the stored key differs; once composed, a mark later
        // in it may still join the letter where the bytes differed. Differing
        // stored keys are rare (a tag that matches by chance), so looking
        // through one costs nothing measurable.
        if (mapping != CaseMapping::Utf8 || !MayChangeInNfc(StoredKey(position))) {
            return false;
        }
        [[fallthrough]];
    case FoldedMatch::Undecided:
        return FoldsTo(StoredKey(position), mapping, comparable, longKeysFrom_, scratch);
    case FoldedMatch::Matches:
        break;
    }
    return EndsAfter(stored, comparable.size());
}

// Whether the stored key that matches for length bytes ends there: the
// separator or a line end follows, neither of which can occur inside a key,
// but for a separator in quotes: a key that begins with a quote is cut
// again to be sure. Matching bytes never reach past the stored line's end,
// which lies before the current line, so the bytes looked at here are inside
// the list.
inline bool Walker::EndsAfter(const char* stored, size_t length) const
{
    if (options_.multiColumn) {
        return stored[length] == separator_ &&
               (*stored != '"' ||
                StoredKey(static_cast<uint64_t>(stored - data_)).size() == length);
    }
    // Spelled out: memcmp with a length not known here is a call per line.
    return stored[length] == lineEnd_[0] &&
           (lineEnd_.size() == 1 || stored[length + 1] == lineEnd_[1]);
}

// The hash of a key's lower case, formed a piece at a time: the same as that
// of the whole lower case. A hash given for tests takes the whole.
uint64_t Walker::HashInPieces(std::string_view key, CaseMapping mapping) const
{
    if (hash_ != nullptr) {
        std::string folded;
        FoldCase(key, mapping, folded);
        return hash_(folded);
    }
    return HashFoldedInPieces(key, mapping, longKeysFrom_);
}

// Whether the key stored at position is the key of this line, which goes in
// pieces.
bool Walker::EqualInPieces(uint64_t position, const WalkLine& line) const
{
    return FoldedEqual(StoredKey(position), MappingOfStored(position),
                       {data_ + line.start, line.keyLength}, MappingOfStored(line.start),
                       longKeysFrom_);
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
void Walker::LookUp(WalkBlock& block, int part)
{
    if (!PlaceOrMatch(block, part)) {
        LookUpOneByOne(block, part);
    }
}

// The two passes; false when a pair with the same tag differs, with the
// block's new keys taken back.
bool Walker::PlaceOrMatch(WalkBlock& block, int part)
{
    static constexpr size_t kSlotsAhead = 16;
    static constexpr size_t kStoredAhead = 16;
    Part& p = parts_[part];
    const std::vector<uint32_t>& todo = block.lookups[part];
    const size_t n = todo.size();
    p.table.Reserve(n, [this](uint64_t position) { return Rehash(position); });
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
        const WalkLine& a = block.lines[k];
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
    for (size_t j = 0; j < m; ++j) {
        if (j + kStoredAhead < m) {
            // A line of 40 to 80 bytes often spans two cache lines.
            const char* ahead = data_ + p.matches[j + kStoredAhead].stored;
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + 64);
        }
        const Match& match = p.matches[j];
        const WalkLine& a = block.lines[match.line];
        block.seen[part][match.line] = 1;
        if (keptAtWanted_) {
            block.keptAt[part][match.line] = match.stored;
        }
        if (!Equal(match.stored, block, a, p)) {
            for (auto at = p.placed.rbegin(); at != p.placed.rend(); ++at) {
                p.table.Unplace(*at);
            }
            return false;
        }
    }
    return true;
}

void Walker::LookUpOneByOne(WalkBlock& block, int part)
{
    Part& p = parts_[part];
    for (const uint32_t k : block.lookups[part]) {
        const WalkLine& a = block.lines[k];
        uint64_t keptAt = 0;
        const bool seen = p.table.Contains(a.hash, [&](uint64_t position) {
            keptAt = position;
            return Equal(position, block, a, p);
        });
        if (!seen) {
            p.table.Insert(a.hash, a.start, [this](uint64_t position) { return Rehash(position); });
        } else if (keptAtWanted_) {
            block.keptAt[part][k] = keptAt;
        }
        block.seen[part][k] = seen ? 1 : 0;
    }
}

} // namespace lk
