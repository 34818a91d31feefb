// The main window's ways that a Linux desktop user expects beside its designed
// controls: a list named on the command line or dropped on the window, the
// chosen list in the title, the options and the last folder remembered, the
// controls held still during a run, and Esc to stop a run.
#include "app/core/given_file.hpp"
#include "app/core/texts.hpp"
#include "app/form1.hpp"
#include "app/list_drop.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QPushButton>
#include <QShowEvent>

#include <utility>

namespace lk::gui {

void Form1::ChooseGivenFile(const std::string& path)
{
    Guarded([&] {
        if (Busy()) {
            return;
        }
        const std::string full = PathFromQString(QFileInfo(PathToQString(path)).absoluteFilePath());
        if (const std::optional<std::string> problem = GivenFileProblem(full)) {
            ShowMessage(*problem, MessageIcon::Critical);
            return;
        }
        SetCurrentFile(full);
        UpdateStartButton();
        FocusNextStep();
    });
}

void Form1::SetRunControlsEnabled(bool enabled)
{
    runControlsEnabled_ = enabled;
    stopRequested_ = false; // a run starts with no stop asked for, and one that ended has none
    Btn.at(kPathButton)->setEnabled(enabled);
    MultiColCHK->setEnabled(enabled);
    ULCaseCHK->setEnabled(enabled);
    RulesBTN->setEnabled(enabled);
    const bool separatorChoice = enabled && MultiColCHK->isChecked();
    SepCharLST->setEnabled(separatorChoice);
    SepCharLBL->setEnabled(separatorChoice);
}

void Form1::SetCurrentFile(const std::string& path)
{
    const std::string previous = currentFile_;
    currentFile_ = path;
    CurrFilenameLBL->setText(PathToQString(path));
    ShowChosenFile();
    TakeListRules(previous);
}

// The header, the key columns and the other lists are those remembered for
// the list. A list without any has none: what was set for another list is
// not carried over. Only what was set while no list was chosen is taken by
// the first list chosen, for which it was meant.
void Form1::TakeListRules(const std::string& previousFile)
{
    if (currentFile_ == kNoFile) {
        return;
    }
    if (const std::optional<ListRules> remembered = settings_.RulesOfList(currentFile_)) {
        SetListRules(rules_, *remembered);
    } else if (previousFile != kNoFile) {
        SetListRules(rules_, {});
    } else {
        RememberOptions();
    }
    ShowRules();
}

// A new chosen file (or "(kein)") has just been set.
void Form1::ShowChosenFile()
{
    const QString title = FromUtf8(kProgramTitle);
    if (currentFile_ == kNoFile) {
        CurrFilenameLBL->setToolTip(QString());
        setWindowTitle(title);
    } else {
        const QString path = PathToQString(currentFile_);
        CurrFilenameLBL->setToolTip(path);
        setWindowTitle(QFileInfo(path).fileName() + QStringLiteral(" – ") + title);
        settings_.SetLastFolder(FolderOf(currentFile_));
    }
    // Counts of an earlier run do not stand beside another list.
    ClearCounts();
}

void Form1::ClearCounts()
{
    SBARPanels[0]->clear();
    SBARPanels[1]->clear();
}

std::string Form1::OpenDialogFolder() const
{
    const std::string last = settings_.LastFolder();
    if (!last.empty() && QFileInfo(PathToQString(last)).isDir()) {
        return last;
    }
    return DocumentsFolder();
}

void Form1::RestoreOptions()
{
    const RememberedOptions options = settings_.Options();
    const int index = SepCharLST->findData(options.separatorCode);
    if (index >= 0) {
        SepCharLST->setCurrentIndex(index);
    }
    MultiColCHK->setChecked(options.multiColumn); // enables the separator list as a click would
    ULCaseCHK->setChecked(options.caseSensitive);
    rules_ = options.rules;
    ShowRules();

    connect(MultiColCHK, &QCheckBox::toggled, this, [this] {
        RememberOptions();
        ShowRules(); // the key columns count only with several columns
    });
    connect(ULCaseCHK, &QCheckBox::toggled, this, [this] { RememberOptions(); });
    connect(SepCharLST, &QComboBox::currentIndexChanged, this, [this] { RememberOptions(); });
}

void Form1::RememberOptions()
{
    RememberedOptions options;
    options.multiColumn = MultiColCHK->isChecked();
    options.caseSensitive = ULCaseCHK->isChecked();
    options.separatorCode = SepCharLST->currentData().toInt();
    options.rules = rules_;
    settings_.SetOptions(options);
    if (currentFile_ != kNoFile) {
        settings_.SetRulesOfList(currentFile_, ListRulesOf(rules_));
    }
}

void Form1::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && Busy()) {
        event->accept();
        Guarded([&] { AskStopRun(); });
        return;
    }
    QWidget::keyPressEvent(event);
}

void Form1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The focus frame shows on "&Pfad" from the start, not only after the
    // first Tab: showing the window has just cleared the mark for it.
    if (!event->spontaneous()) {
        setAttribute(Qt::WA_KeyboardFocusChange);
    }
}

void Form1::AskStopRun()
{
    if (stopRequested_ || endRequested_) {
        return; // already answered; the run stops at once
    }
    if (boxes_->AskYesNo(this, FromUtf8(kStopQuestion))) {
        stopRequested_ = true; // the run stops when the events have run
    } else {
        FocusNextStep();
    }
}

// What a drag carries is read when it enters the window, not at the drop:
// some sources hand their data over only while the drag is under way (seen
// with Qt programs under X11, whose data came back empty at the drop).
void Form1::dragEnterEvent(QDragEnterEvent* event)
{
    draggedList_.reset();
    if (!runControlsEnabled_ || !CarriesAddresses(*event->mimeData())) {
        event->ignore();
        return;
    }
    draggedList_ = DroppedListPath(*event->mimeData());
    event->acceptProposedAction();
}

void Form1::dragLeaveEvent(QDragLeaveEvent* event)
{
    draggedList_.reset();
    QWidget::dragLeaveEvent(event);
}

void Form1::dropEvent(QDropEvent* event)
{
    const std::optional<std::optional<std::string>> dropped = std::exchange(draggedList_, {});
    if (!runControlsEnabled_ || !dropped) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The drop ends before anything modal is shown: the program the list came
    // from waits for it.
    QMetaObject::invokeMethod(
        this,
        [this, path = *dropped] {
            if (path) {
                ChooseGivenFile(*path);
            } else {
                Guarded([&] {
                    boxes_->Show(this, FromUtf8(kOneListAtATime), MessageIcon::Information);
                });
            }
        },
        Qt::QueuedConnection);
}

} // namespace lk::gui
