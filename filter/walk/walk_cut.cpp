// Cutting a block of lines and forming their keys and hashes: the first
// stage of the walk, done by the helper thread as the lookups are.
#include "filter/walk/walker.hpp"

#include "filter/keys/folded_compare.hpp"
#include "filter/keys/long_key.hpp"

#include <algorithm>
#include <cstring>

namespace lk {

// A key too long to be lower-cased whole in the block, or one that would
// take the block's lower-case keys past their bound, is marked to go in
// pieces.
inline bool Walker::FoldsInPieces(const WalkBlock& block, WalkLine& line) const
{
    if (!lk::FoldsInPieces(line.keyLength, block.folded.size() - block.textBytes, longKeysFrom_)) {
        return false;
    }
    line.foldedAt = kFoldedInPieces;
    line.foldedLength = 0;
    return true;
}

// Whether the line lies in the block's text lower-cased as a whole (from
// textFrom, as far as folded), lower-casing more of it when the line reaches
// further; then its key is there. A long key goes in pieces.
inline bool Walker::FoldTextOf(WalkBlock& block, WalkLine& line, size_t textFrom,
                               size_t& folded) const
{
    constexpr size_t kRun = 4096;
    const size_t end = line.start + line.length;
    const size_t textEnd = textFrom + block.textBytes;
    if (line.keyLength >= longKeysFrom_ || end > textEnd) {
        return false;
    }
    if (folded < end) {
        // Lower-cased text reaches this line's start at least, or ends
        // before it, at a byte that is neither ASCII nor Latin-1.
        const size_t from = std::max(folded, line.start);
        const size_t to = std::min(textEnd, std::max(end, from + kRun));
        folded = from + FoldLatin1Text(reinterpret_cast<const unsigned char*>(data_ + from),
                                       to - from, block.folded.data() + (from - textFrom));
        if (folded < end) {
            return false;
        }
    }
    line.foldedAt = line.start - textFrom;
    line.foldedLength = line.keyLength;
    // ASCII and Latin-1 lines are valid UTF-8, lower-cased as such; whether
    // one holds a byte from 0x80 on is not worth a look.
    line.foldedHigh = true;
    line.foldedUtf8 = true;
    return true;
}

// Cuts the lines of the block with this number, starting at cursor_, forms
// their keys and hashes, and sorts them to the half that looks them up.
void Walker::Cut(WalkBlock& block, uint64_t number, bool formKeys)
{
    block.first = number * blockLines_;
    block.keysFormed = formKeys || !asText_;
    block.count =
        static_cast<size_t>(std::min<uint64_t>(blockLines_, layout_.lineCount - block.first));
    block.lines.resize(block.count);
    for (auto& seen : block.seen) {
        seen.assign(block.count, 0);
    }
    if (keptAtWanted_) {
        for (auto& keptAt : block.keptAt) {
            keptAt.resize(block.count);
        }
    }
    for (auto& lookups : block.lookups) {
        lookups.clear();
    }
    // Ignoring case, the lines' text is lower-cased in runs of some
    // kilobytes, as far as it is ASCII and Latin-1, into the start of the
    // block's lower-case keys: each key stands there at its line's own place
    // (a first column too: the whole line of such bytes is UTF-8). A line
    // with other bytes is lower-cased on its own, after them.
    const bool textAtOnce = !options_.caseSensitive && !asText_;
    const size_t textFrom = cursor_;
    block.textBytes = textAtOnce ? std::min(size_ - cursor_, 16 * longKeysFrom_) : 0;
    block.folded.resize(block.textBytes); // mostly smaller than before: nothing to fill
    size_t textFolded = textFrom;         // lower-cased from a line's start up to here
    const bool crlf = layout_.lineEnd == LineEnd::CrLf;
    for (size_t k = 0; k < block.count; ++k) {
        WalkLine& a = block.lines[k];
        const size_t lf = layout_.lineEnd == LineEnd::None ? kNowhere : lineEnds_.Next();
        a.start = cursor_;
        a.length = (lf == kNowhere ? size_ : lf - (crlf ? 1 : 0)) - cursor_;
        a.keyLength = a.length;
        a.separatorMissing = false;
        a.hash = 0;
        a.foldedHigh = false;
        a.foldedUtf8 = false;
        a.header = false;
        a.blank = false;
        a.noKey = false;
        a.missingColumn = 0;
        cursor_ = lf == kNowhere ? size_ : lf + 1;
        if (rule_.header && block.first + k == 0 && size_ > 0) {
            a.header = true;
            continue;
        }
        if (a.length == 0) {
            continue;
        }
        if (asText_) {
            if (formKeys) {
                CutAsText(block, a, k, cutScratch_);
            }
            continue;
        }
        if (options_.multiColumn) {
            a.keyLength = rule_.KeyLength({data_ + a.start, a.length});
            if (a.keyLength == kNoSeparator) {
                a.separatorMissing = true;
                continue;
            }
        }
        if (textAtOnce && FoldTextOf(block, a, textFrom, textFolded)) {
            a.hash = Hash(ComparableOf(block, a));
            block.lookups[PartOf(a.hash, helperShare_)].push_back(static_cast<uint32_t>(k));
            continue;
        }
        if (!options_.caseSensitive && FoldsInPieces(block, a)) {
            a.hash = HashInPieces({data_ + a.start, a.keyLength}, MappingOfStored(a.start));
            block.lookups[PartOf(a.hash, helperShare_)].push_back(static_cast<uint32_t>(k));
            continue;
        }
        if (!options_.caseSensitive) {
            a.foldedAt = block.folded.size();
            const std::string_view key(data_ + a.start, a.keyLength);
            if (mappingPerLine_) {
                a.foldedHigh = AppendFoldedCaseByLine(
                    key, std::string_view(data_ + a.start, a.length), block.folded, likelyMapping_);
                a.foldedUtf8 = a.foldedHigh && likelyMapping_ == CaseMapping::Utf8;
            } else {
                AppendFoldedCase(key, mapping_, block.folded);
            }
            a.foldedLength = block.folded.size() - a.foldedAt;
        }
        a.hash = Hash(ComparableOf(block, a));
        block.lookups[PartOf(a.hash, helperShare_)].push_back(static_cast<uint32_t>(k));
    }
}

void Walker::FormKeys(WalkBlock& block)
{
    for (size_t k = 0; k < block.count; ++k) {
        WalkLine& a = block.lines[k];
        if (!a.header && a.length != 0) {
            CutAsText(block, a, k, formScratch_);
        }
    }
}

// Forms the key of a line as decoded text at the end of the block's keys.
void Walker::CutAsText(WalkBlock& block, WalkLine& line, size_t k, KeyScratch& scratch)
{
    line.foldedAt = block.folded.size();
    switch (rule_.FormKey({data_ + line.start, line.length}, block.folded, scratch,
                          line.missingColumn)) {
    case KeyStatus::Key:
        break;
    case KeyStatus::Blank:
        line.blank = true;
        block.folded.resize(line.foldedAt);
        return;
    case KeyStatus::Empty:
        line.noKey = true;
        block.folded.resize(line.foldedAt);
        return;
    case KeyStatus::SeparatorMissing:
    case KeyStatus::ColumnMissing:
        line.separatorMissing = true;
        block.folded.resize(line.foldedAt);
        return;
    }
    line.foldedLength = block.folded.size() - line.foldedAt;
    line.hash = Hash(ComparableOf(block, line));
    block.lookups[PartOf(line.hash, helperShare_)].push_back(static_cast<uint32_t>(k));
}

} // namespace lk
