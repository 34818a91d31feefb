#include "run.hpp"

#include "filter/engine.hpp"
#include "filter/list_text.hpp"
#include "filter/writeback.hpp"
#include "kobaltsammlung/files.hpp"

#include <cerrno>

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

class DiscardingSink final : public LineSink
{
public:
    void Append(const char*, size_t) override {}
};

class NewFileSink final : public LineSink
{
public:
    explicit NewFileSink(NewFile& file) : file_(file) {}
    void Append(const char* bytes, size_t size) override { file_.Append(bytes, size); }

private:
    NewFile& file_;
};

RunReport Failed(RunReport report, RunOutcome outcome, RunStep step, int error = 0)
{
    report.outcome = outcome;
    report.failedStep = step;
    report.systemError = error;
    return report;
}

RunOutcome OutcomeOf(WalkResult result)
{
    switch (result) {
    case WalkResult::Completed:
        return RunOutcome::Written;
    case WalkResult::SeparatorMissing:
        return RunOutcome::SeparatorMissing;
    case WalkResult::Stopped:
        return RunOutcome::Stopped;
    case WalkResult::CountOverflow:
        return RunOutcome::CountOverflow;
    case WalkResult::OutOfMemory:
        return RunOutcome::OutOfMemory;
    }
    return RunOutcome::OutOfMemory;
}

} // namespace

RunReport RunFilter(const std::string& path, const FilterOptions& options, RunObserver& observer,
                    const RunSettings& settings)
{
    RunReport report;
    report.options = options;
    if (!FileExists(path)) {
        return Failed(report, RunOutcome::FileMissing, RunStep::Read, ENOENT);
    }

    // The list is read once, mapped into memory; lines and keys are views
    // into it.
    HeldFile::Result held = HeldFile::Open(path);
    if (held.failure != HoldFailure::None) {
        return Failed(report, RunOutcome::ReadFailed, RunStep::Read, held.error);
    }
    const HeldFile& list = held.file;
    const MapResult mapped = MapOpenFile(list.fd());
    if (mapped.error) {
        const int error = mapped.error.code;
        return Failed(report, error == ENOMEM ? RunOutcome::OutOfMemory : RunOutcome::ReadFailed,
                      RunStep::Read, error);
    }
    // A byte-order mark is no part of any line; a UTF-16 list is filtered as
    // its UTF-8 equivalent. Examining a large list takes a moment: the
    // observer may answer events meanwhile, as it does while the lines are
    // walked.
    ListText text;
    switch (
        PrepareListText(mapped.file.view(), text, [&observer] { return observer.OnPreparing(); })) {
    case PrepareResult::Ready:
        break;
    case PrepareResult::NotText:
        return Failed(report, RunOutcome::NotText, RunStep::Read);
    case PrepareResult::Stopped:
        return Failed(report, RunOutcome::Stopped, RunStep::Read);
    case PrepareResult::OutOfMemory:
        return Failed(report, RunOutcome::OutOfMemory, RunStep::Read, ENOMEM);
    }
    report.encoding = text.encoding;
    const FileLayout& layout = text.layout;
    report.totalLines = layout.lineCount;
    observer.OnWalkStarted(layout.lineCount);

    // The kept lines go straight into the new file beside the list; it takes
    // the list's name only after the backup is made. A failure to create or
    // write it is reported when the write is due, after the backup.
    // A dry run creates nothing at all.
    NewFile output;
    if (!settings.dryRun) {
        output.Create(list.filePath());
    }
    NewFileSink fileSink(output);
    DiscardingSink noSink;
    LineSink& sink = settings.dryRun ? static_cast<LineSink&>(noSink) : fileSink;
    std::shared_ptr<RemovedLines> removed;
    WalkSettings walkSettings;
    if (settings.recordRemoved) {
        removed = std::make_shared<RemovedLines>();
        if (!removed->Reserve(layout.lineCount, layout.lineEnd)) {
            return Failed(report, RunOutcome::OutOfMemory, RunStep::Filter, ENOMEM);
        }
        walkSettings.removed = removed.get();
    }
    ProgressRelay relay(observer, layout.lineCount);
    const WalkReport walk = FilterListText(text, options, relay, sink, walkSettings);
    report.entries = walk.entryCount;
    report.duplicates = walk.duplicateCount;
    if (walk.result != WalkResult::Completed) {
        report.linesDone = walk.stoppedAtLine;
        return Failed(report, OutcomeOf(walk.result), RunStep::Filter);
    }
    report.linesDone = layout.lineCount;
    report.removed = std::move(removed);
    if (settings.dryRun) {
        report.outcome = RunOutcome::Previewed;
        return report;
    }

    const WriteBackReport written = ReplaceWithBackup(list, output);
    switch (written.result) {
    case WriteBackResult::Changed:
    case WriteBackResult::BackupFailed:
        return Failed(report, RunOutcome::BackupFailed, RunStep::Backup, written.error);
    case WriteBackResult::WriteFailed:
        return Failed(report, RunOutcome::WriteFailed, RunStep::Write, written.error);
    case WriteBackResult::Written:
        break;
    }
    report.listAfter = IdentityOf(path);
    report.backupAfter = IdentityOf(BackupPathOf(path));
    return report;
}

} // namespace lk
