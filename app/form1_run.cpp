// The main window's side of a filter run: it reads the options once, lets
// the core run, shows the numbers on the progress bar and the status bar
// while it goes, and turns the report into a message.
#include "app/form1.hpp"

#include "app/review_window.hpp"
#include "filter/backup/writeback.hpp"
#include "kobaltsammlung/files.hpp"
#include "kobaltsammlung/held_file.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QProgressBar>

#include <algorithm>
#include <climits>
#include <sys/stat.h>

namespace lk::gui {

void Form1::FilterFile(const std::string& path, const std::vector<uint64_t>* chosenLines,
                       const std::vector<std::string>* chosenContents)
{
    if (busy_) {
        return; // one run at a time, also from a handler nested in a run
    }
    if (!FileExists(path)) {
        // Gone, or no longer a file, since it was chosen.
        ShowMessage(MessageText(messages::kFileNotFoundBecause, WhyNoFile(path)),
                    MessageIcon::Critical);
        return;
    }
    if (!ConfirmBackupReplacement(path)) {
        FocusNextStep();
        return;
    }
    BeginRun();
    const FilterOptions options = ReadOptions();
    RunReport report;
    try {
        // Chosen lines have no keys to count.
        report = RunFilter(path, options, *this,
                           {.recordRemoved = true,
                            .countKeys = chosenLines == nullptr,
                            .chosenLines = chosenLines,
                            .chosenContents = chosenContents});
    } catch (...) {
        // The run did not reach its end: give the window back before reporting.
        if (!endRequested_) {
            EndRun();
        }
        throw;
    }
    lastRunOptions_ = report.options;
    ShowReport(report, path);
}

void Form1::ShowReport(const RunReport& report, const std::string& path)
{
    if (report.outcome == RunOutcome::Stopped) {
        if (endRequested_) {
            EndProgram();
        } else {
            EndRun();
            ClearCounts(); // stopped with Esc: no counts of a run that did not end
        }
        return;
    }
    if (report.outcome == RunOutcome::Written || report.outcome == RunOutcome::Unchanged) {
        progress_ = {report.totalLines, report.totalLines, report.entries, report.duplicates};
        ShowCounts(report.entries, report.duplicates);
    }
    if (report.outcome == RunOutcome::Written) {
        writtenRuns_.push_back({report.listAfter, report.backupAfter});
    } else {
        ClearCounts(); // what they show is this run's unfinished count, or an earlier run's
    }
    if (report.outcome == RunOutcome::Locked && HeldBySimilarWindow(path)) {
        EndRun();
        ShowMessage(MessageText(messages::kLockedBySimilarWindow, path), MessageIcon::Critical);
        return;
    }
    bool checkSimilar = false; // once the run is wound up
    if (const std::optional<Message> message = ReportMessage(report, path)) {
        // The removed lines are offered only when there are any.
        if (report.removed && !report.removed->empty() && report.outcome == RunOutcome::Written) {
            FlushRunDisplay();
            // Beside the removed lines, the entries that are alike but not
            // the same: the run's list is the one to look at next.
            const std::optional<int> offer =
                boxes_->ShowOffers(this, QString::fromStdString(message->text), message->icon,
                                   {FromUtf8(messages::kShowRemovedButton), CheckSimilarCaption()});
            if (offer == 0) {
                ShowReviewWindow(
                    this, report, path, *boxes_,
                    [this, path, entries = report.entries,
                     duplicates = report.duplicates](bool unfilteredBack) {
                        ShowUndone(path, unfilteredBack, entries, duplicates);
                    },
                    [this, path] { CheckSimilar(path); });
            } else if (offer == 1) {
                checkSimilar = true;
            }
        } else {
            ShowMessage(message->text, message->icon);
        }
    }
    EndRun();
    if (checkSimilar) {
        CheckSimilar(path);
    }
}

// A run replaces an older backup, which may be the only copy of the original
// (a second run with other options): the window asks first, naming both
// files with their dates and, where it knows, what each holds. "Nein", the
// default, starts nothing. The command line does not ask; scripts rely on
// that.
bool Form1::ConfirmBackupReplacement(const std::string& path)
{
    int error = 0;
    const std::string file = FollowLinks(path, error);
    const std::string backup = BackupPathOf(file);
    struct stat backupStat = {};
    struct stat listStat = {};
    if (!FileExists(backup) || ::stat(backup.c_str(), &backupStat) != 0 ||
        ::stat(file.c_str(), &listStat) != 0) {
        return true;
    }
    BackupReplacement replacement;
    replacement.backupPath = backup;
    replacement.backupModified = backupStat.st_mtime;
    replacement.listPath = path;
    replacement.listModified = listStat.st_mtime;
    replacement.filteredByTheWindow = FilteredByTheWindow(path);
    return boxes_->AskYesNoDefaultNo(this,
                                     QString::fromStdString(ReplaceBackupQuestion(replacement)));
}

// True when the list at path and its backup are still the files that a run
// of this window left there: the list filtered, the backup as it was before.
bool Form1::FilteredByTheWindow(const std::string& path) const
{
    const RunFiles now{IdentityOf(path), IdentityOf(BackupPathOf(path))};
    return now.list.present && now.backup.present &&
           std::any_of(writtenRuns_.begin(), writtenRuns_.end(), [&now](const RunFiles& run) {
               return run.list == now.list && run.backup == now.backup;
           });
}

FilterOptions Form1::ReadOptions() const
{
    FilterOptions options;
    options.caseSensitive = ULCaseCHK->isChecked();
    options.multiColumn = MultiColCHK->isChecked();
    if (options.multiColumn) {
        options.separatorCode = SepCharLST->currentData().toInt();
        options.keyColumns = rules_.keyColumns; // columns need the separator
    }
    options.header = rules_.header;
    options.ignoreBlanks = rules_.ignoreBlanks;
    options.foldUmlauts = rules_.foldUmlauts;
    options.ignoreAccents = rules_.ignoreAccents;
    options.ignorePunctuation = rules_.ignorePunctuation;
    options.keep = rules_.keep;
    options.excludeLists = rules_.excludeLists;
    return options;
}

void Form1::ShowCounts(int32_t entries, int32_t duplicates)
{
    SBARPanels[0]->setText(QStringLiteral(" %1 Einträge ").arg(entries));
    SBARPanels[1]->setText(QStringLiteral(" %1 Doubletten gefunden ").arg(duplicates));
    countsChanged_ = false;
}

// The review window took the run back (or brought it back again): the counts
// stand beside the list only while it is the filtered one. Panels that show
// another list or a run under way are left alone.
void Form1::ShowUndone(const std::string& path, bool unfilteredBack, int32_t entries,
                       int32_t duplicates)
{
    if (busy_ || currentFile_ != path) {
        return;
    }
    if (unfilteredBack) {
        SBARPanels[0]->setText(QStringLiteral(" Rückgängig gemacht "));
        SBARPanels[1]->clear();
    } else {
        ShowCounts(entries, duplicates);
    }
}

bool Form1::Busy() const
{
    return busy_;
}

void Form1::BeginRun()
{
    busy_ = true;
    endRequested_ = false;
    lastPump_ = {}; // the first check point lets events run at once
    progress_ = {};
    countsChanged_ = false;
    nextBarStep_ = 0;
    FocusNextStep(); // before the focused button is disabled, which would hand it on
    SetStartEnabled(false);
    SetRunControlsEnabled(false);
}

void Form1::EndRun()
{
    FlushRunDisplay();
    PB->setVisible(false);
    PB->setTextVisible(false);
    busy_ = false;
    SetRunControlsEnabled(true);
    UpdateStartButton();
    FocusNextStep();
}

// --- RunObserver ---

bool Form1::OnPreparing()
{
    return LetEventsRun();
}

void Form1::OnWalkStarted(uint64_t totalLines)
{
    progress_ = {0, totalLines, 0, 0};
    FlushRunDisplay();
    PB->setVisible(true);
}

bool Form1::OnProgress(const RunProgress& progress)
{
    progress_ = progress;
    countsChanged_ = true; // shown when events next run
    return LetEventsRun();
}

// A list larger than the memory goes through passes: the bar starts again
// for each and names it; the last is the walk, shown as ever.
void Form1::OnPassStarted(int pass, int passCount, uint64_t total)
{
    progress_ = {0, total, 0, 0};
    PB->setFormat(QString::fromStdString(
        MessageText(messages::kPassOnBar, std::to_string(pass), std::to_string(passCount))));
    PB->setTextVisible(true);
    FlushRunDisplay();
    PB->setVisible(true);
}

bool Form1::OnPassProgress(uint64_t done)
{
    progress_.linesDone = done;
    return LetEventsRun();
}

bool Form1::LetEventsRun()
{
    if (RunMustStop()) {
        return false;
    }
    if (progress_.linesDone >= nextBarStep_) {
        ShowBar();
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - lastPump_ < kPumpInterval) {
        return true;
    }
    FlushRunDisplay();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    lastPump_ = std::chrono::steady_clock::now();
    return !RunMustStop();
}

void Form1::FlushRunDisplay()
{
    if (countsChanged_) {
        ShowCounts(progress_.entries, progress_.duplicates);
    }
    ShowBar();
}

// The bar shows the lines done of all (or a pass's work done). It is painted
// at once for every hundredth, between the times events run: QProgressBar
// repaints on its own only after a step of a whole chunk, an eighth of this
// narrow bar, and a fast run lets events run only every few hundredths.
// QProgressBar counts in int, so a list of more lines than that is shown in
// steps of several lines.
void Form1::ShowBar()
{
    const uint64_t total = progress_.totalLines;
    const uint64_t step = total / INT_MAX + 1;
    const int maximum = total == 0 ? 1 : static_cast<int>(total / step);
    const int value = total == 0 ? 0 : static_cast<int>(progress_.linesDone / step);
    nextBarStep_ = progress_.linesDone + std::max<uint64_t>(total / 100, 1);
    if (PB->minimum() != 0 || PB->maximum() != maximum) {
        PB->setRange(0, maximum);
    }
    if (PB->value() != value) {
        PB->setValue(value);
        PB->repaint();
    }
}

void Form1::ShowMessage(const std::string& text, MessageIcon icon)
{
    FlushRunDisplay();
    boxes_->Show(this, QString::fromStdString(text), icon);
}

void Form1::SetStartEnabled(bool enabled)
{
    Btn.at(kStartButton)->setEnabled(enabled);
}

} // namespace lk::gui
