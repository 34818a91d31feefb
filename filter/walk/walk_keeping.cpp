// A walk where not simply the first line of every key stays, or where keys
// are counted: the walk notes each line whose key an earlier line had, then
// which lines go is decided (filter/keep/key_groups.hpp, or, where no line
// is named to anybody, filter/keep/first_marks.hpp), and one more pass over
// the lines hands the kept ones to the sink and records the removed ones, as
// the walk itself does.
#include "filter/walk/walk_keeping.hpp"

#include "filter/keep/first_marks.hpp"
#include "filter/lines/line_ends.hpp"
#include "filter/removed/record.hpp"
#include "filter/walk/threads.hpp"
#include "kobaltsammlung/text.hpp"

#include <algorithm>
#include <memory>
#include <new>

namespace lk {
namespace {

// Hands kept lines to the sink with their line ends, consecutive ones that
// carry their line end in the list as one run of its bytes.
class KeptRuns
{
public:
    KeptRuns(std::string_view content, LineEnd lineEnd, LineSink& sink)
        : content_(content), lineEnd_(LineEndBytes(lineEnd)),
          ownLineEnds_(lineEnd != LineEnd::None), sink_(sink)
    {
    }

    void Keep(size_t start, size_t length)
    {
        const size_t end = start + length;
        if (runEnd_ != start) {
            Flush();
            runStart_ = start;
        }
        if (ownLineEnds_ && end < content_.size()) {
            runEnd_ = end + lineEnd_.size();
            return;
        }
        runEnd_ = end;
        Flush();
        sink_.Append(lineEnd_.data(), lineEnd_.size());
    }

    void Flush()
    {
        if (runEnd_ > runStart_) {
            sink_.Append(content_.data() + runStart_, runEnd_ - runStart_);
        }
        runStart_ = runEnd_ = 0;
    }

private:
    std::string_view content_;
    std::string_view lineEnd_;
    bool ownLineEnds_;
    LineSink& sink_;
    size_t runStart_ = 0;
    size_t runEnd_ = 0;
};

// What the notes and the marks of first lines may take together, per line of
// the list: most of what a walk may take beyond the list (24 bytes), as the
// walk's table of keys is gone by then.
constexpr uint64_t kMarksBudgetPerLine = 20;

// Marks first lines rather than sorting the notes where nobody is told which
// line a removed one duplicates and the marks fit the budget.
bool Marking(std::string_view content, const FileLayout& layout, const FilterOptions& options,
             const WalkSettings& settings, size_t notes)
{
    return options.keep != KeepRule::First && settings.removed == nullptr &&
           settings.counts == nullptr &&
           StartMarks::BytesFor(content.size()) + notes * sizeof(Removal) <=
               kMarksBudgetPerLine * layout.lineCount;
}

WalkReport Ended(WalkReport report, WalkResult result, uint64_t line)
{
    report.result = result;
    report.stoppedAtLine = line;
    return report;
}

// Whether counting every line of the list on top of what the walk started
// with stays within the counts.
bool CountsCannotOverflow(const FileLayout& layout, const WalkSettings& settings)
{
    const int64_t most = std::max({settings.startEntries, settings.startDuplicates, 0});
    return layout.lineCount <= static_cast<uint64_t>(INT32_MAX - most);
}

// The pass over the lines where first lines are marked and no count can
// overflow: the lines that go (noted ones that do not stay, marked first
// lines, empty and blank ones) are met in file order, and the stretch of
// kept lines between two of them goes to the sink whole. Each line's end is
// looked for only where a line goes, a third of the lines of a list with
// many duplicates; the kept ones are counted from the others.
WalkReport KeepStretches(std::string_view content, const FileLayout& layout,
                         const FilterOptions& options, const WalkSettings& settings,
                         const std::vector<Removal>& notes, const std::vector<uint64_t>& blanks,
                         const StartMarks& firsts, LineSink& sink, WalkReport report)
{
    const uint64_t size = content.size();
    const size_t endLength = LineEndBytes(layout.lineEnd).size();
    const bool others = settings.others != nullptr;
    KeptRuns kept(content, layout.lineEnd, sink);
    uint64_t duplicates = 0;
    uint64_t found = 0;
    size_t note = 0;
    size_t blank = 0;
    uint64_t mark = firsts.NextFrom(0);
    size_t from = 0; // where the kept lines start that the next line that goes ends
    for (;;) {
        while (note < notes.size() && notes[note].citedStart == kStays) {
            ++note;
        }
        const uint64_t noted = note < notes.size() ? notes[note].start : StartMarks::kNone;
        const uint64_t dropped = blank < blanks.size() ? blanks[blank] : StartMarks::kNone;
        const uint64_t start = std::min({noted, dropped, mark});
        if (start == StartMarks::kNone) {
            break;
        }
        if (start == noted) {
            ++(others && notes[note].citedStart >= size ? found : duplicates);
            ++note;
        } else if (start == dropped) {
            ++blank;
        } else {
            ++duplicates;
            mark = firsts.NextFrom(start + 1);
        }
        if (start > from) {
            kept.Keep(from, start - endLength - from);
        }
        const size_t end = FindLineEnd(content.data(), start, size, layout.lineEnd);
        from = end == size ? size : end + endLength;
    }
    const bool endsWithLineEnd = EndsWithLineEnd(content, layout.lineEnd);
    if (from < size) {
        kept.Keep(from, size - from - (endsWithLineEnd ? endLength : 0));
    }
    kept.Flush();
    // Every line but the header and the empty piece after a last line end is
    // kept, dropped or removed; those without a key are kept apart.
    const uint64_t lines = layout.lineCount - (endsWithLineEnd ? 1 : 0) -
                           (options.header && size > 0 ? 1 : 0) - blanks.size() - report.noKeyCount;
    report.entryCount = settings.startEntries + static_cast<int32_t>(lines - duplicates - found);
    report.duplicateCount = settings.startDuplicates + static_cast<int32_t>(duplicates);
    report.foundCount = static_cast<int32_t>(found);
    return Ended(report, WalkResult::Completed, layout.lineCount);
}

} // namespace

WalkReport FilterKeeping(std::string_view content, const FileLayout& layout,
                         const FilterOptions& options, WalkObserver& observer, LineSink& sink,
                         const WalkSettings& settings)
{
    // Room for a note on every line, so that the notes never move; memory
    // comes only as they are written.
    std::vector<Removal> notes;
    WalkSettings walk = settings;
    walk.removed = nullptr;
    walk.counts = nullptr;
    walk.notes = &notes;
    std::vector<uint64_t> blanks;
    walk.blankStarts = &blanks;
    std::vector<uint64_t> noKeys;
    walk.noKeyStarts = &noKeys;
    DiscardingSink nowhere;
    WalkReport report;
    std::unique_ptr<StartMarks> firsts;
    try {
        notes.reserve(layout.nonEmptyLines);
        report = FilterLines(content, layout, options, observer, nowhere, walk);
        if (report.result != WalkResult::Completed) {
            return report;
        }
        // A note naming a place past the list names a line of an other list.
        const uint64_t foundFrom = settings.others != nullptr ? content.size() : UINT64_MAX;
        if (Marking(content, layout, options, settings, notes.size())) {
            firsts = std::make_unique<StartMarks>(content.size());
            MarkRemovals(notes, options.keep, foundFrom, *firsts);
        } else {
            DecideRemovals(notes, options.keep, settings.counts, foundFrom,
                           settings.threads != 1 && SecondCoreFree());
        }
    } catch (const std::bad_alloc&) {
        return Ended(report, WalkResult::OutOfMemory, 0);
    }
    if (firsts != nullptr && CountsCannotOverflow(layout, settings)) {
        try {
            return KeepStretches(content, layout, options, settings, notes, blanks, *firsts, sink,
                                 report);
        } catch (const std::bad_alloc&) {
            return Ended(report, WalkResult::OutOfMemory, 0);
        }
    }

    report.entryCount = settings.startEntries;
    report.duplicateCount = settings.startDuplicates;
    report.foundCount = 0;
    RemovedLines* removed = settings.removed;
    std::vector<KeyCount>* counts = settings.counts;
    KeptRuns kept(content, layout.lineEnd, sink);
    LineEnds ends(content.data(), content.size(), layout.lineEnd);
    const size_t endLength = LineEndBytes(layout.lineEnd).size();
    const bool crlf = layout.lineEnd == LineEnd::CrLf;
    size_t next = 0;    // the next line that goes
    size_t counted = 0; // the next repeated key whose first line is to be numbered
    size_t cursor = 0;
    size_t nextBlank = 0; // the next line of blanks alone
    size_t nextNoKey = 0; // the next line without a key
    for (uint64_t i = 0; i < layout.lineCount; ++i) {
        const size_t lineEnd = layout.lineEnd == LineEnd::None ? kNowhere : ends.Next();
        const size_t start = cursor;
        const size_t end = lineEnd == kNowhere ? content.size() : lineEnd - (crlf ? 1 : 0);
        cursor = lineEnd == kNowhere ? content.size() : end + endLength;
        if (counts != nullptr && counted < counts->size() &&
            (*counts)[counted].firstStart == start) {
            (*counts)[counted++].line = i + 1;
        }
        if (i == 0 && options.header && !content.empty()) {
            kept.Keep(start, end - start); // neither counted nor compared
            continue;
        }
        const bool blank = nextBlank < blanks.size() && blanks[nextBlank] == start;
        if (end == start || blank) {
            nextBlank += blank ? 1 : 0;
            // The empty piece after a last line end is no line to the user.
            if (removed != nullptr && (blank || start < content.size())) {
                removed->Add(i + 1, RemovedLines::kEmpty);
            }
            continue;
        }
        if (nextNoKey < noKeys.size() && noKeys[nextNoKey] == start) {
            ++nextNoKey;
            kept.Keep(start, end - start); // counted by the walk, apart from the entries
            continue;
        }
        // A line that goes: a noted one, unless it is the last line of its
        // key that stays, or a marked first line.
        const bool noted = next < notes.size() && notes[next].start == start;
        const uint64_t cited = noted ? notes[next++].citedStart : kStays;
        if (cited != kStays || (!noted && firsts != nullptr && firsts->Has(start))) {
            int32_t& count =
                cited != kStays && cited >= content.size() && settings.others != nullptr
                    ? report.foundCount
                    : report.duplicateCount;
            if (Increment(count) == IncrementResult::Overflow) {
                return Ended(report, WalkResult::CountOverflow, i);
            }
            if (removed != nullptr) {
                removed->Add(i + 1, cited);
            }
            continue;
        }
        if (Increment(report.entryCount) == IncrementResult::Overflow) {
            return Ended(report, WalkResult::CountOverflow, i);
        }
        kept.Keep(start, end - start);
    }
    try {
        kept.Flush();
    } catch (const std::bad_alloc&) {
        return Ended(report, WalkResult::OutOfMemory, 0);
    }
    if (counts != nullptr) {
        SortByFrequency(*counts);
    }
    return Ended(report, WalkResult::Completed, layout.lineCount);
}

} // namespace lk
