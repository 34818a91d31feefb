// The walk's last step for a block: its lines in file order, counted, the
// kept ones handed to the sink in runs of the list's own bytes.
#include "filter/removed/record.hpp"
#include "filter/walk/walker.hpp"
#include "kobaltsammlung/text.hpp"

namespace lk {
namespace {

bool EndWalk(WalkReport& report, WalkResult result, uint64_t line)
{
    report.result = result;
    report.stoppedAtLine = line;
    return false;
}

} // namespace

// Takes the block's lines in file order: reports them, counts them and hands
// the kept ones to the sink.
bool Walker::Emit(const WalkBlock& block, WalkObserver& observer, WalkReport& report)
{
    for (size_t k = 0; k < block.count; ++k) {
        const uint64_t i = block.first + k;
        const WalkLine& a = block.lines[k];
        observer.OnLine(i);
        if ((i & 31) == 0 && !observer.OnCheckpoint(i, report.entryCount, report.duplicateCount)) {
            return EndWalk(report, WalkResult::Stopped, i);
        }
        if (a.header) {
            Keep(a.start, a.length); // neither counted nor compared
            continue;
        }
        if (a.length == 0 || a.blank) {
            // The empty piece after a last line end is no line to the user.
            const bool line = a.blank || a.start < size_;
            if (blankStarts_ != nullptr && line) {
                blankStarts_->push_back(a.start);
            }
            if (removed_ != nullptr && line) {
                removed_->Add(i + 1, RemovedLines::kEmpty);
            }
            continue;
        }
        if (a.separatorMissing) {
            if (a.missingColumn != 0) {
                report.missingColumn = a.missingColumn;
                return EndWalk(report, WalkResult::ColumnMissing, i);
            }
            return EndWalk(report, WalkResult::SeparatorMissing, i);
        }
        if (a.noKey) {
            // No entry: it stays, neither a duplicate nor a first line.
            ++report.noKeyCount;
            if (notes_ == nullptr) {
                Keep(a.start, a.length);
            } else if (noKeyStarts_ != nullptr) {
                noKeyStarts_->push_back(a.start);
            }
            continue;
        }
        const int part = PartOf(a.hash, helperShare_);
        if (block.seen[part][k] != 0) {
            // A key an other list has is no duplicate: it stands there.
            int32_t& count = others_ != nullptr && block.keptAt[part][k] >= size_
                                 ? report.foundCount
                                 : report.duplicateCount;
            if (Increment(count) == IncrementResult::Overflow) {
                return EndWalk(report, WalkResult::CountOverflow, i);
            }
            if (notes_ != nullptr) {
                notes_->push_back({a.start, block.keptAt[part][k]});
            } else if (removed_ != nullptr) {
                removed_->Add(i + 1, block.keptAt[part][k]);
            }
            continue;
        }
        if (Increment(report.entryCount) == IncrementResult::Overflow) {
            return EndWalk(report, WalkResult::CountOverflow, i);
        }
        if (notes_ == nullptr) {
            Keep(a.start, a.length);
        }
    }
    return true;
}

// Hands the kept line [start, start + length) to the sink with its line end.
// Consecutive kept lines that carry that line end in the list already go out
// as one run of the list's bytes.
inline void Walker::Keep(size_t start, size_t length)
{
    const size_t end = start + length;
    const bool ownLineEnd = layout_.lineEnd != LineEnd::None && end < size_;
    if (runEnd_ != start) {
        FlushKept();
        runStart_ = start;
    }
    if (ownLineEnd) {
        runEnd_ = end + lineEnd_.size();
        return;
    }
    runEnd_ = end;
    FlushKept();
    sink_.Append(lineEnd_.data(), lineEnd_.size());
}

inline void Walker::FlushKept()
{
    if (runEnd_ > runStart_) {
        sink_.Append(data_ + runStart_, runEnd_ - runStart_);
    }
    runStart_ = runEnd_ = kNoRun;
}

void Walker::FlushRun()
{
    FlushKept();
}

} // namespace lk
