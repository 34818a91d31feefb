#include "filter/run.hpp"

#include "filter/backup/new_file_sink.hpp"
#include "filter/backup/run_record.hpp"
#include "filter/backup/writeback.hpp"
#include "filter/lines/line_start.hpp"
#include "filter/lines/utf8_valid.hpp"
#include "filter/other_lists.hpp"
#include "filter/parts/partition_run.hpp"
#include "filter/removed/line_index.hpp"
#include "filter/removed/saved_list.hpp"
#include "filter/walk/chosen_lines.hpp"
#include "filter/walk/engine.hpp"
#include "filter/walk/list_text.hpp"
#include "filter/walk/read_list.hpp"
#include "filter/walk/scan_layout.hpp"
#include "kobaltsammlung/files.hpp"
#include "kobaltsammlung/held_file.hpp"
#include "kobaltsammlung/temp_folder.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace lk {
namespace {

// Hands the walk's numbers to the run's observer.
class ProgressRelay final : public WalkObserver
{
public:
    ProgressRelay(RunObserver& observer, uint64_t totalLines)
        : observer_(observer), totalLines_(totalLines)
    {
    }

    void OnLine(uint64_t) override {}

    bool OnCheckpoint(uint64_t index, int32_t entries, int32_t duplicates) override
    {
        return observer_.OnProgress({index, totalLines_, entries, duplicates});
    }

    bool OnPreparing() override { return observer_.OnPreparing(); }

private:
    RunObserver& observer_;
    uint64_t totalLines_;
};

RunOutcome OutcomeOf(WalkResult result)
{
    switch (result) {
    case WalkResult::Completed:
        return RunOutcome::Written;
    case WalkResult::SeparatorMissing:
        return RunOutcome::SeparatorMissing;
    case WalkResult::ColumnMissing:
        return RunOutcome::ColumnMissing;
    case WalkResult::ColumnUnknown:
        return RunOutcome::ColumnUnknown;
    case WalkResult::Stopped:
        return RunOutcome::Stopped;
    case WalkResult::CountOverflow:
        return RunOutcome::CountOverflow;
    case WalkResult::OutOfMemory:
        return RunOutcome::OutOfMemory;
    case WalkResult::LineChanged:
        return RunOutcome::LineChanged;
    }
    return RunOutcome::OutOfMemory;
}

// Holds the list and creates the new file beside it, before anything is read:
// a folder that takes no new file (read-only, another user's, full) is found
// out by the creation, which costs nothing, rather than after the walk.
bool Prepare(const std::string& path, HeldFile& list, NewFile* output, RunReport& report)
{
    if (!HoldList(path, list, report)) {
        return false;
    }
    // Whatever way this run goes, what a killed run in parts left goes now.
    RemoveStaleTempFolders(list.filePath());
    if (output == nullptr) {
        return true; // a dry run
    }
    if (const FileError e = output->Create(list.filePath())) {
        Fail(report, RunOutcome::FolderRefused, RunStep::Read, e.code);
        report.folder = FullFolderOf(list.filePath());
        return false;
    }
    return true;
}

RunOutcome OutcomeOf(WriteBackResult result)
{
    switch (result) {
    case WriteBackResult::Written:
        return RunOutcome::Written;
    case WriteBackResult::Changed:
        return RunOutcome::Changed;
    case WriteBackResult::BackupFailed:
        return RunOutcome::BackupFailed;
    case WriteBackResult::WriteFailed:
        return RunOutcome::WriteFailed;
    }
    return RunOutcome::WriteFailed;
}

// Which outcome a failed save gives, and where it was to write.
bool NotSaved(RunReport& report, const SaveFailure& failure)
{
    Fail(report, failure.removedLines ? RunOutcome::RemovedNotSaved : RunOutcome::CountsNotSaved,
         RunStep::Removed, failure.error);
    report.removedFile = failure.file;
    return false;
}

// After a completed walk, before anything is written: the removed lines and
// the counts go where the caller wants them, read from the list the run
// holds. A run in parts has no text of the whole list at hand: it is mapped
// for this, and its line end found again for the counts.
bool SaveRecords(const RunSettings& settings, const HeldFile& list, const ListText* text,
                 RunReport& report)
{
    const bool removed = settings.saveRemoved && report.removed;
    const bool counts = settings.countKeys && settings.saveCounts;
    if (!removed && !counts) {
        return true;
    }
    if (counts && !report.counts) {
        // A walk that could not count its keys: no file claims it did.
        return Fail(report, RunOutcome::CountsNotSaved, RunStep::Removed, ENOTSUP);
    }
    std::unique_ptr<FilteredSource> source;
    if (text == nullptr) {
        FileError error;
        source = OpenFilteredSource(list.fd(), error);
        if (!source) {
            const RunOutcome outcome =
                error.code == ENOMEM ? RunOutcome::OutOfMemory : RunOutcome::ReadFailed;
            Fail(report, outcome, RunStep::Removed, error.code);
            return false;
        }
        if (counts) {
            source->text.layout = ScanLayout(source->text.content);
        }
        text = &source->text;
    }
    if (removed) {
        if (const SaveFailure failure = settings.saveRemoved(list, *text, *report.removed)) {
            return NotSaved(report, failure);
        }
    }
    if (counts) {
        if (const SaveFailure failure = settings.saveCounts(list, *text, *report.counts)) {
            return NotSaved(report, failure);
        }
    }
    return true;
}

// Whether a completed walk took out no line at all.
bool RemovesNothing(const RunReport& report)
{
    return report.duplicates == 0 && report.found == 0 && report.emptyLines == 0 &&
           (!report.removed || report.removed->empty());
}

// The start of what the chosen line number held when it was chosen, as a
// message shows a line: the first of its contents that the line does not hold.
std::string ChosenStart(const RunSettings& settings, const ListText& text, uint64_t number)
{
    const std::string_view now = LineIndex(text.content, text.layout.lineEnd).Line(number);
    const std::vector<uint64_t>& numbers = *settings.chosenLines;
    const auto first = std::lower_bound(numbers.begin(), numbers.end(), number);
    for (auto at = first; at != numbers.end() && *at == number; ++at) {
        const std::string& content = (*settings.chosenContents)[at - numbers.begin()];
        if (content != now) {
            return LineStartOf(content, IsValidUtf8(content));
        }
    }
    return {};
}

// After a completed walk: the backup, and the new list under the list's name.
RunReport WriteBack(RunReport report, HeldFile& list, NewFile& output, const RunSettings& settings)
{
    if (settings.dryRun) {
        report.outcome = RunOutcome::Previewed;
        return report;
    }
    if (RemovesNothing(report)) {
        // The list stays as it is, its last line end too, and so do an older
        // backup and the record an undo goes by: replacing them would lose
        // the original of an earlier run for nothing.
        output.Discard();
        report.outcome = RunOutcome::Unchanged;
        return report;
    }
    const WriteBackReport written = ReplaceWithBackup(list, output);
    if (written.result != WriteBackResult::Written) {
        const RunStep step =
            written.result == WriteBackResult::WriteFailed ? RunStep::Write : RunStep::Backup;
        Fail(report, OutcomeOf(written.result), step, written.error);
        return report;
    }
    const std::string backup = BackupPathOf(list.filePath());
    report.listAfter = IdentityOf(list.filePath());
    report.backupAfter = IdentityOf(backup);
    // For an undo in another process, kept with the backup, which is the
    // held list itself. The list is written by now: a failure fails nothing.
    const struct stat& held = list.opened();
    if (report.backupAfter.device == held.st_dev && report.backupAfter.inode == held.st_ino) {
        SaveRunRecord(list.fd(), backup, {report.listAfter, report.backupAfter});
    }
    return report;
}

} // namespace

RunReport RunFilter(const std::string& path, const FilterOptions& options, RunObserver& observer,
                    const RunSettings& settings)
{
    RunReport report;
    report.options = options;
    report.filePath = path;
    report.chosen = settings.chosenLines != nullptr;
    HeldFile list;
    NewFile output;
    if (!Prepare(path, list, settings.dryRun ? nullptr : &output, report)) {
        return report;
    }

    // The other lists are taken before the list is read: a fault of one
    // costs nothing then.
    OtherLists others;
    if (!others.Open(options, list, report)) {
        return report;
    }

    // A list larger than the memory the run may use is read front to back
    // only, in passes (see filter/parts/partition_run.hpp), the other lists
    // too. Chosen lines need no key tables: the list is only walked through.
    if (settings.chosenLines == nullptr &&
        WorkInParts(list.fd(), settings.memoryLimit,
                    MemoryPerLine(options.keep, settings.countKeys, settings.recordRemoved),
                    others.Fds())) {
        std::vector<OtherFile> otherFiles;
        const std::vector<int> fds = others.Fds();
        const std::vector<std::string> names = others.Names();
        for (size_t i = 0; i < others.size(); ++i) {
            otherFiles.push_back({fds[i], others.Path(i), names[i]});
        }
        if (!FilterInParts(list, options, observer, settings, settings.dryRun ? nullptr : &output,
                           report, otherFiles) ||
            !SaveRecords(settings, list, nullptr, report)) {
            return report;
        }
        return WriteBack(std::move(report), list, output, settings);
    }
    if (!others.Map(report, [&observer] { return observer.OnPreparing(); })) {
        return report;
    }

    // The list is read once, mapped into memory; lines and keys are views
    // into it. A UTF-16 list is filtered as its UTF-8 equivalent. Examining
    // a large list takes a moment: the observer may answer events
    // meanwhile, as it does while the lines are walked.
    MappedFile file;
    ListText text;
    if (!ReadHeldList(
            list, file, text, [&observer] { return observer.OnPreparing(); }, report)) {
        return report;
    }
    const FileLayout& layout = text.layout;
    report.loneLfs = layout.loneLfs;
    report.firstLoneLfLine = layout.firstLoneLfLine;
    observer.OnWalkStarted(layout.lineCount);

    // The kept lines go straight into the new file beside the list; it takes
    // the list's name only after the backup is made. A failure to write it is
    // reported when the write is due, after the backup. A dry run creates
    // nothing at all.
    NewFileSink fileSink(output);
    DiscardingSink noSink;
    LineSink& sink = settings.dryRun ? static_cast<LineSink&>(noSink) : fileSink;
    std::shared_ptr<RemovedLines> removed;
    WalkSettings walkSettings;
    if (settings.recordRemoved) {
        removed = std::make_shared<RemovedLines>();
        if (!removed->Reserve(layout.lineCount, layout.lineEnd)) {
            Fail(report, RunOutcome::OutOfMemory, RunStep::Filter, ENOMEM);
            return report;
        }
        walkSettings.removed = removed.get();
    }
    std::shared_ptr<std::vector<KeyCount>> counts;
    if (settings.countKeys) {
        counts = std::make_shared<std::vector<KeyCount>>();
        walkSettings.counts = counts.get();
    }
    if (!others.empty()) {
        walkSettings.others = &others.texts();
    }
    ProgressRelay relay(observer, layout.lineCount);
    if (settings.chosenLines != nullptr && !settings.chosenLines->empty() &&
        settings.chosenLines->back() > LinesOf(text)) {
        report.missingLine = settings.chosenLines->back();
        report.totalLines = LinesOf(text);
        Fail(report, RunOutcome::LineMissing, RunStep::Filter);
        return report;
    }
    const WalkReport walk =
        settings.chosenLines != nullptr
            ? RemoveChosenLines(text, *settings.chosenLines, settings.chosenContents, relay, sink,
                                walkSettings.removed)
            : FilterListText(text, options, relay, sink, walkSettings);
    report.entries = walk.entryCount;
    report.duplicates = walk.duplicateCount;
    report.found = walk.foundCount;
    report.noKeyLines = walk.noKeyCount;
    report.linesDone = walk.result == WalkResult::Completed ? layout.lineCount : walk.stoppedAtLine;
    if (file.cut()) {
        Fail(report, RunOutcome::Changed, RunStep::Filter);
        return report;
    }
    if (!others.Intact(report)) {
        return report;
    }
    if (walk.result != WalkResult::Completed) {
        if (walk.otherList != 0) {
            // A fault of an other list: its name and its line.
            report.otherList = options.excludeLists[walk.otherList - 1];
        }
        if (walk.result == WalkResult::SeparatorMissing ||
            walk.result == WalkResult::ColumnMissing || walk.result == WalkResult::LineChanged) {
            const OtherText* other =
                walk.otherList != 0 ? &others.texts()[walk.otherList - 1] : nullptr;
            report.lineStart = other != nullptr
                                   ? LineStart(other->content, other->layout, walk.stoppedAtLine)
                                   : LineStart(text.content, layout, walk.stoppedAtLine);
        }
        if (walk.result == WalkResult::LineChanged) {
            report.chosenStart = ChosenStart(settings, text, walk.stoppedAtLine + 1);
        }
        report.missingColumn = walk.missingColumn;
        report.unknownColumn = walk.unknownColumn;
        report.headerNames = walk.headerNames;
        Fail(report, OutcomeOf(walk.result), RunStep::Filter);
        return report;
    }
    // A header is kept, but counts neither as an entry nor as an empty line.
    const bool header = options.header && !text.content.empty();
    // Chosen lines keep the empty ones.
    report.emptyLines = settings.chosenLines != nullptr
                            ? 0
                            : layout.lineCount - static_cast<uint64_t>(walk.entryCount) -
                                  static_cast<uint64_t>(walk.duplicateCount) -
                                  static_cast<uint64_t>(walk.foundCount) - walk.noKeyCount -
                                  (EndsWithLineEnd(text.content, layout.lineEnd) ? 1 : 0) -
                                  (header ? 1 : 0);
    if (removed && !others.empty()) {
        NameFoundLines(*removed, text.content.size(), others.texts());
        removed->SetOtherLists(others.Names());
    }
    report.removed = std::move(removed);
    report.counts = std::move(counts);
    if (!SaveRecords(settings, list, &text, report)) {
        return report;
    }
    return WriteBack(std::move(report), list, output, settings);
}

} // namespace lk
