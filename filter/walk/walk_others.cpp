// The keys of other lists in the walk's tables: every line of the list whose
// key one of them has goes, as found there. Their keys are formed by the same
// rule as the list's, each list read by its own bytes and its own header, and
// stored as places after the list's content, so that the tables need no more
// than one slot per key: the text behind a place is the other list's own.
#include "filter/keys/other_header.hpp"
#include "filter/lines/utf8_valid.hpp"
#include "filter/removed/record.hpp"
#include "filter/walk/walker.hpp"

#include <algorithm>

namespace lk {

uint64_t Walker::OtherBytes() const
{
    uint64_t bytes = 0;
    if (others_ != nullptr) {
        for (const OtherText& other : *others_) {
            bytes += other.content.size();
        }
    }
    return bytes;
}

const Walker::OtherList& Walker::OtherAt(uint64_t position) const
{
    for (const OtherList& other : otherLists_) {
        if (position < other.from + other.content.size()) {
            return other;
        }
    }
    return otherLists_.back(); // not reached: only places of keys are asked for
}

std::string_view Walker::OtherLine(const OtherList& other, uint64_t position) const
{
    const auto start = static_cast<size_t>(position - other.from);
    const size_t end =
        FindLineEnd(other.content.data(), start, other.content.size(), other.lineEnd);
    return other.content.substr(start, end - start);
}

// An other list's line's key as the list's keys are compared: decoded text,
// or its bytes, in lower case by that list's own mapping when case is ignored.
KeyStatus Walker::OtherKey(const OtherList& other, std::string_view line, std::string& out,
                           KeyScratch& scratch, uint32_t& missingColumn) const
{
    if (asText_) {
        return other.rule.FormKey(line, out, scratch, missingColumn);
    }
    const size_t length = other.rule.KeyLength(line);
    if (length == kNoSeparator) {
        return KeyStatus::SeparatorMissing;
    }
    const std::string_view key = line.substr(0, length);
    if (options_.caseSensitive) {
        out.assign(key);
    } else {
        FoldCase(key, other.rule.MappingOf(line), out);
    }
    return KeyStatus::Key;
}

uint64_t Walker::OtherHash(uint64_t position) const
{
    const OtherList& other = OtherAt(position);
    std::string key;
    KeyScratch scratch;
    uint32_t missing = 0;
    OtherKey(other, OtherLine(other, position), key, scratch, missing);
    return Hash(key);
}

// Whether the key of an other list stored at position is this line's key.
// Comes only for a matching tag: mostly a line found there.
bool Walker::EqualOther(uint64_t position, const WalkBlock& block, const WalkLine& line,
                        Part& part) const
{
    const OtherList& other = OtherAt(position);
    part.scratch.clear();
    uint32_t missing = 0;
    OtherKey(other, OtherLine(other, position), part.scratch, part.keyScratch, missing);
    if (!asText_ && !options_.caseSensitive && line.foldedAt == kFoldedInPieces) {
        // A long key the block did not lower-case: here it is, whole.
        std::string own;
        FoldCase({data_ + line.start, line.keyLength}, MappingOfStored(line.start), own);
        return own == part.scratch;
    }
    return part.scratch == ComparableOf(block, line);
}

bool Walker::TakeOtherKeys(WalkReport& report)
{
    if (others_ == nullptr) {
        return true;
    }
    // Each list's lines are lower-cased and decoded by its own bytes: as a
    // whole when it is UTF-8 throughout, else line by line, as the list's are.
    uint64_t from = size_;
    otherLists_.clear();
    otherLists_.reserve(others_->size());
    for (const OtherText& other : *others_) {
        const bool utf8 = (options_.caseSensitive && !asText_) || IsValidUtf8(other.content);
        otherLists_.push_back(
            {other.content, other.layout.lineEnd, from, KeyRule::Of(options_, utf8)});
        from += other.content.size();
    }
    const auto fail = [&report](WalkResult result, uint32_t list, uint64_t line) {
        report.result = result;
        report.otherList = list + 1;
        report.stoppedAtLine = line;
        return false;
    };
    const std::string_view listHeader(data_, FindLineEnd(data_, 0, size_, layout_.lineEnd));
    std::string key;
    KeyScratch scratch;
    for (uint32_t j = 0; j < otherLists_.size(); ++j) {
        const OtherList& other = otherLists_[j];
        const std::string_view content = other.content;
        LineEnds ends(content.data(), content.size(), other.lineEnd);
        const bool crlf = other.lineEnd == LineEnd::CrLf;
        size_t cursor = 0;
        const uint64_t lineCount = (*others_)[j].layout.lineCount;
        for (uint64_t i = 0; i < lineCount; ++i) {
            const size_t lf = other.lineEnd == LineEnd::None ? kNowhere : ends.Next();
            const size_t start = cursor;
            const size_t end = lf == kNowhere ? content.size() : lf - (crlf ? 1 : 0);
            cursor = lf == kNowhere ? content.size() : lf + 1;
            const std::string_view line = content.substr(start, end - start);
            if (i == 0 && other.rule.header && !content.empty() &&
                IsOtherHeader(other.rule, line, rule_, listHeader)) {
                // Its own header names its columns; it is no entry.
                if (asText_ && other.rule.decoded->NeedsHeader() &&
                    !other.rule.decoded->TakeHeader(line, other.rule.ReadsAsUtf8(line),
                                                    report.unknownColumn, report.headerNames)) {
                    return fail(WalkResult::ColumnUnknown, j, 0);
                }
                continue;
            }
            if (i == 0 && other.rule.header) {
                TakeNoHeader(other.rule);
            }
            if (line.empty()) {
                continue;
            }
            key.clear();
            uint32_t missing = 0;
            switch (OtherKey(other, line, key, scratch, missing)) {
            case KeyStatus::Key:
                break;
            case KeyStatus::Blank:
            case KeyStatus::Empty: // no entry: it takes out nothing
                continue;
            case KeyStatus::SeparatorMissing:
            case KeyStatus::ColumnMissing:
                report.missingColumn = missing;
                return fail(missing != 0 ? WalkResult::ColumnMissing : WalkResult::SeparatorMissing,
                            j, i);
            }
            const uint64_t hash = Hash(key);
            Part& part = parts_[PartOf(hash, helperShare_)];
            // Only the first line of a key is stored: it is the one named.
            const bool known = part.table.Contains(hash, [&](uint64_t stored) {
                const OtherList& with = OtherAt(stored);
                part.scratch.clear();
                uint32_t none = 0;
                OtherKey(with, OtherLine(with, stored), part.scratch, part.keyScratch, none);
                return part.scratch == key;
            });
            if (!known) {
                part.table.Insert(hash, other.from + start,
                                  [this](uint64_t position) { return Rehash(position); });
            }
        }
    }
    return true;
}

void NameFoundLines(RemovedLines& removed, size_t contentSize, const std::vector<OtherText>& others)
{
    const auto found = [contentSize](uint64_t keptAt) {
        return keptAt >= contentSize && keptAt != RemovedLines::kEmpty;
    };
    // The places named, in order: one pass over each other list numbers them.
    std::vector<uint64_t> places;
    for (const RemovedAt& line : removed) {
        if (found(line.keptAt)) {
            places.push_back(line.keptAt);
        }
    }
    if (places.empty()) {
        return;
    }
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    std::vector<uint64_t> named(places.size());
    uint64_t from = contentSize;
    size_t p = 0;
    for (uint32_t j = 0; j < others.size() && p < places.size(); ++j) {
        const OtherText& other = others[j];
        const uint64_t to = from + other.content.size();
        uint64_t line = 1;
        size_t at = 0;
        for (; p < places.size() && places[p] < to; ++p) {
            const auto start = static_cast<size_t>(places[p] - from);
            line += CountLineEnds(other.content, at, start, other.layout.lineEnd);
            at = start;
            named[p] = RemovedLines::Found(j, line);
        }
        from = to;
    }
    for (size_t i = 0; i < removed.size(); ++i) {
        const uint64_t keptAt = removed[i].keptAt;
        if (found(keptAt)) {
            const auto at = std::lower_bound(places.begin(), places.end(), keptAt) - places.begin();
            removed.Rename(i, named[static_cast<size_t>(at)]);
        }
    }
}

} // namespace lk
