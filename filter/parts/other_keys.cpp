/*
 * ExamineOthers examines each other list in turn, sizing it with fstat and passing it to
 * ExamineList into a new StreamedText, kept in texts in the order of others. SpillOtherKeys then
 * walks each text line by line, skips a first line taken as a header, forms every other line's key
 * by the run's KeyRule, and adds it to the SpillWriter marked as an other list's line. Both stop
 * at the first failure, which goes into the report, and return false.
 */
#include "filter/parts/other_keys.hpp"

#include "filter/keys/line_key.hpp"
#include "filter/keys/other_header.hpp"
#include "filter/lines/line_start.hpp"
#include "filter/parts/key_pass.hpp"
#include "filter/parts/list_stream.hpp"
#include "filter/parts/long_line.hpp"
#include "filter/parts/part_budget.hpp"
#include "filter/parts/spill.hpp"
#include "filter/removed/record.hpp"
#include "kobaltsammlung/sys.hpp"

#include <cerrno>
#include <sys/stat.h>

namespace lk {
namespace {

// The step follows the outcome: Read for an unreadable, non-text or stopped list, Filter for
// anything else. The result is always false, so callers can return it directly.
bool Refuse(RunReport& report, RunOutcome outcome, const OtherFile& other, int error = 0)
{
    Fail(report, outcome,
         outcome == RunOutcome::OtherUnreadable || outcome == RunOutcome::OtherNotText ||
                 outcome == RunOutcome::Stopped
             ? RunStep::Read
             : RunStep::Filter,
         error);
    report.otherList = other.path;
    return false;
}

// A read of an other list that failed; one cut short meanwhile is no longer
// the list it was.
bool ReadFailure(RunReport& report, const OtherFile& other, int error)
{
    return Refuse(report, RunOutcome::OtherUnreadable, other, error == EPIPE ? EIO : error);
}

// linesDone gets the failing line's zero-based index. A nonzero missing column gives
// ColumnMissing; zero, as the Comparable path passes, gives SeparatorMissing.
bool StopAt(RunReport& report, const OtherFile& other, uint64_t line, uint32_t missing,
            std::string lineStart)
{
    report.missingColumn = missing;
    report.lineStart = std::move(lineStart);
    report.linesDone = line;
    return Refuse(report, missing != 0 ? RunOutcome::ColumnMissing : RunOutcome::SeparatorMissing,
                  other);
}

bool SpillOne(uint32_t j, const OtherFile& other, const StreamedText& text,
              const FilterOptions& options, const ListHeader& listHeader, const PartBudget& budget,
              RunObserver& observer, SpillWriter& writer, RunReport& report)
{
    // The stream does not hold lines of LongLineFrom bytes or more whole; content lets WholeLineOf
    // read them back from the file into whole.
    LineStream lines(text.fd, text.offset, text.size, text.layout.lineEnd, budget.ReadPiece(),
                     budget.LongLineFrom());
    const ContentFile content{text.fd, text.offset, budget.LongLineFrom()};
    KeyRule rule = KeyRule::Of(options, text.utf8);
    std::string folded;
    std::string whole;
    KeyScratch scratch;
    for (StreamLine line{}; lines.Next(line);) {
        // A large other list takes its time: the user may stop the run.
        if (line.index % kAskEveryLines == 0 && line.index > 0 && !observer.OnPreparing()) {
            // Fail is called directly, so a stop here is a Filter step, where Refuse would record
            // Read for Stopped.
            return Fail(report, RunOutcome::Stopped, RunStep::Filter);
        }
        std::string_view bytes;
        int error = 0;
        if (!WholeLineOf(content, line, whole, bytes, error)) {
            return ReadFailure(report, other, error);
        }
        // Only the first line can be a header, and only when the rule expects one and the list is
        // not empty. IsOtherHeader decides, given the list's own header rule and line.
        if (line.index == 0 && rule.header && text.size > 0 &&
            IsOtherHeader(rule, bytes, listHeader.rule, listHeader.line)) {
            // Its own header names its columns; it is no entry.
            if (rule.decoded && rule.decoded->NeedsHeader() &&
                !rule.decoded->TakeHeader(bytes, rule.ReadsAsUtf8(bytes), report.unknownColumn,
                                          report.headerNames)) {
                return Refuse(report, RunOutcome::ColumnUnknown, other);
            }
            continue;
        }
        if (line.index == 0 && rule.header) {
            TakeNoHeader(rule);
        }
        if (bytes.empty()) {
            continue;
        }
        std::string_view key;
        if (rule.decoded) {
            folded.clear();
            uint32_t missing = 0;
            switch (rule.FormKey(bytes, folded, scratch, missing)) {
            case KeyStatus::Key:
                break;
            case KeyStatus::Blank:
            case KeyStatus::Empty: // no entry: it takes out nothing
                continue;
            case KeyStatus::SeparatorMissing:
            case KeyStatus::ColumnMissing:
                return StopAt(report, other, line.index, missing,
                              LineStartOf(bytes, rule.ReadsAsUtf8(bytes)));
            }
            key = folded;
        } else {
            // Without a decoded rule, a missing value from Comparable means the line has no key,
            // and the run stops as at a missing separator.
            const std::optional<std::string_view> comparable = rule.Comparable(bytes, folded);
            if (!comparable) {
                return StopAt(report, other, line.index, 0, LineStart(bytes, FileLayout{}, 0));
            }
            key = *comparable;
        }
        if (!writer.Add({KeyHash(key), kOtherLine | line.index,
                         RemovedLines::Found(j, line.index + 1), key})) {
            return Fail(report, RunOutcome::NoRoom, RunStep::Filter, writer.error());
        }
    }
    // Next ends the loop both at the end and on a failed read; only error() tells the two apart.
    if (lines.error() != 0) {
        return ReadFailure(report, other, lines.error());
    }
    return true;
}

} // namespace

bool ExamineOthers(const std::vector<OtherFile>& others, const TempFolder& folder,
                   const PartBudget& budget, RunObserver& observer, OtherTexts& texts,
                   RunReport& report)
{
    for (const OtherFile& other : others) {
        struct stat st = {};
        if (sys::Current().fstat(other.fd, &st) != 0) {
            return ReadFailure(report, other, errno);
        }
        auto text = std::make_unique<StreamedText>();
        int error = 0;
        switch (ExamineList(
            other.fd, static_cast<uint64_t>(st.st_size), folder, *text,
            [&observer](uint64_t) { return observer.OnPreparing(); }, error, budget.ReadPiece())) {
        case ExamineResult::Ready:
            break;
        case ExamineResult::NotText:
            return Refuse(report, RunOutcome::OtherNotText, other);
        case ExamineResult::Stopped:
            return Refuse(report, RunOutcome::Stopped, other);
        case ExamineResult::ReadFailed:
            return ReadFailure(report, other, error);
        case ExamineResult::Changed:
            return ReadFailure(report, other, EIO);
        case ExamineResult::WriteFailed:
            // The StreamedText could not be written, so this is a Read step with NoRoom; it goes
            // through Fail alone, not Refuse.
            Fail(report, RunOutcome::NoRoom, RunStep::Read, error);
            return false;
        }
        texts.push_back(std::move(text));
    }
    return true;
}

bool SpillOtherKeys(const std::vector<OtherFile>& others, const OtherTexts& texts,
                    const FilterOptions& options, const ListHeader& listHeader,
                    const PartBudget& budget, RunObserver& observer, SpillWriter& writer,
                    RunReport& report)
{
    // j indexes others and texts alike, so texts must come from ExamineOthers over the same
    // others.
    for (uint32_t j = 0; j < others.size(); ++j) {
        if (!SpillOne(j, others[j], *texts[j], options, listHeader, budget, observer, writer,
                      report)) {
            return false;
        }
    }
    return true;
}

} // namespace lk
