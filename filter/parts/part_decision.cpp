#include "filter/parts/part_decision.hpp"

#include "filter/keep/key_groups.hpp"
#include "filter/parts/list_stream.hpp"
#include "filter/parts/part_budget.hpp"
#include "filter/parts/part_counts.hpp"
#include "filter/parts/part_table.hpp"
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
