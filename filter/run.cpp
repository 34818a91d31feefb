#include "run.hpp"

#include "filter/engine.hpp"
#include "filter/messages.hpp"
#include "filter/writeback.hpp"
#include "kobaltsammlung/files.hpp"
#include "kobaltsammlung/text.hpp"

#include <cerrno>

namespace lk {
namespace {

class ViewObserver final : public WalkObserver
{
public:
    explicit ViewObserver(FilterView& view) : view_(view) {}

    void OnLine(uint64_t index) override { view_.SetProgressValue(static_cast<float>(index)); }

    bool OnCheckpoint(uint64_t, int32_t entries, int32_t duplicates) override
    {
        ShowCounts(view_, entries, duplicates);
        return view_.ProcessEvents() == PumpResult::Continue;
    }

    bool OnPreparing() override { return view_.ProcessEvents() == PumpResult::Continue; }

private:
    FilterView& view_;
};

class NewFileSink final : public LineSink
{
public:
    explicit NewFileSink(NewFile& file) : file_(file) {}
    void Append(const char* bytes, size_t size) override { file_.Append(bytes, size); }

private:
    NewFile& file_;
};

FilterOptions ReadOptions(FilterView& view)
{
    FilterOptions options;
    options.CaseSensitive = view.CaseSensitiveTicked();
    options.MultiColumn = view.MultiColumnTicked();
    if (options.MultiColumn) {
        options.SeparatorCode = view.SelectedSeparatorCode();
    }
    return options;
}

void EndRun(FilterView& view)
{
    view.SetProgressVisible(false);
    view.SetStartEnabled(true);
    view.SetBusy(false);
}

FilterOutcome Fail(FilterView& view, std::string_view templateText, const std::string& path,
                   FilterOutcome outcome, std::string_view reason = {})
{
    view.ShowMessage(FormatMessageText(templateText, EscapeText(path), reason),
                     MessageIcon::Critical);
    EndRun(view);
    return outcome;
}

} // namespace

bool EndsProgram(FilterOutcome outcome)
{
    return outcome == FilterOutcome::BackupFailed || outcome == FilterOutcome::WriteFailed ||
           outcome == FilterOutcome::Ended;
}

void ShowCounts(FilterView& view, int32_t entries, int32_t duplicates)
{
    view.SetStatusText(1, " " + std::to_string(entries) + " Einträge ");
    view.SetStatusText(2, " " + std::to_string(duplicates) + " Doubletten gefunden ");
}

FilterOutcome FilterFile(const std::string& path, FilterView& view)
{
    if (view.Busy()) {
        return FilterOutcome::Refused;
    }
    if (!FileExists(path)) {
        view.ShowMessage(std::string(messages::kFileNotFound), MessageIcon::Critical);
        return FilterOutcome::FileMissing;
    }
    view.SetBusy(true);
    view.SetStartEnabled(false);
    const FilterOptions options = ReadOptions(view);

    // The list is read once, mapped into memory; lines and keys are views
    // into it.
    const MapResult mapped = MapWholeFile(path);
    if (mapped.error) {
        if (mapped.error.code == ENOMEM) {
            return Fail(view, messages::kOutOfMemory, path, FilterOutcome::OutOfMemory);
        }
        return Fail(view, messages::kReadFailed, path, FilterOutcome::ReadFailed,
                    SystemErrorText(mapped.error.code));
    }
    const std::string_view content = mapped.file.view();
    // Examining a large list takes a moment: the window stays responsive
    // meanwhile, as it does while the lines are walked.
    ViewObserver observer(view);
    const FileLayout layout = ScanLayout(content, [&observer] { return observer.OnPreparing(); });
    if (!layout.complete) {
        return FilterOutcome::Ended;
    }

    view.SetProgressVisible(true);
    view.SetProgressRange(0.0f, static_cast<float>(layout.lineCount) - 1.0f);
    view.SetProgressValue(0.0f);

    // The kept lines go straight into the new file beside the list; it takes
    // the list's name only after the backup is made. A failure to create or
    // write it is reported when the write is due, after the backup.
    NewFile output;
    output.Create(path, FilteredListMode(path));
    NewFileSink sink(output);
    const WalkReport walk = FilterLines(content, layout, options, observer, sink);
    switch (walk.result) {
    case WalkResult::Completed:
        break;
    case WalkResult::Stopped:
        return FilterOutcome::Ended;
    case WalkResult::SeparatorMissing:
        view.ShowMessage(
            FormatMessageText(messages::kSeparatorMissing, view.SelectedSeparatorName()),
            MessageIcon::Critical);
        EndRun(view);
        return FilterOutcome::SeparatorMissing;
    case WalkResult::CountOverflow:
        return Fail(view, messages::kCountOverflow, path, FilterOutcome::CountOverflow);
    case WalkResult::OutOfMemory:
        return Fail(view, messages::kOutOfMemory, path, FilterOutcome::OutOfMemory);
    }

    const WriteBackReport written = ReplaceWithBackup(path, output);
    switch (written.result) {
    case WriteBackResult::BackupFailed:
        view.ShowMessage(FormatMessageText(messages::kBackupFailed), MessageIcon::Critical);
        return FilterOutcome::BackupFailed;
    case WriteBackResult::WriteFailed:
        view.ShowMessage(FormatMessageText(messages::kWriteFailed, EscapeText(BackupPathOf(path))),
                         MessageIcon::Critical);
        return FilterOutcome::WriteFailed;
    case WriteBackResult::Written:
        break;
    }
    ShowCounts(view, walk.entryCount, walk.duplicateCount);
    view.ShowMessage(FormatMessageText(messages::kDone, EscapeText(path),
                                       std::to_string(walk.entryCount),
                                       std::to_string(walk.duplicateCount)),
                     MessageIcon::Information);
    EndRun(view);
    return FilterOutcome::Written;
}

} // namespace lk
