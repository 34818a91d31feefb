#include "app/form1.hpp"

#include "about/info_window.hpp"
#include "about/qt_desktop.hpp"
#include "app/core/texts.hpp"
#include "app/gesture.hpp"
#include "filter/separators.hpp"
#include "kobaltsammlung/files.hpp"
#include "kobaltsammlung/shell.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>

namespace lk::gui {

// --- Handlers ---

void Form1::Form_Load()
{
    setWindowTitle(FromUtf8(kProgramTitle));
    // The separators in table order, each with its character code as item
    // data; the tab is preselected.
    for (const SeparatorInfo& separator : kSeparators) {
        SepCharLST->addItem(FromUtf8(separator.germanName), separator.code());
    }
    SepCharLST->setCurrentIndex(SepCharLST->findData(kDefaultSeparator.code()));
}

void Form1::ShowUnexpectedError(const std::string& reason)
{
    try {
        boxes_->Show(this, QString::fromStdString(UnexpectedErrorText(reason)),
                     MessageIcon::Critical);
    } catch (...) {
        // Nothing is left to report with.
    }
}

void Form1::Btn_Click(int index)
{
    Guarded([&] {
        switch (index) {
        case kPathButton:
            ChooseFileCommand();
            break;
        case kStartButton:
            StartCommand();
            break;
        case kEndButton:
            EndCommand();
            break;
        case kHelpButton:
            OpenHelp();
            break;
        case kInfoButton:
            ShowInfoWindow();
            break;
        default:
            break;
        }
    });
}

void Form1::MultiColCHK_Click()
{
    Guarded([&] {
        const bool ticked = MultiColCHK->isChecked();
        SepCharLST->setEnabled(ticked);
        SepCharLBL->setEnabled(ticked);
    });
}

void Form1::Image4_Click()
{
    Guarded([&] { OpenPartnerSite(); });
}

void Form1::Image3_MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    Guarded([&] {
        if (runControlsEnabled_ && IsSampleListGesture(button, modifiers)) {
            WriteSampleList();
        }
    });
}

void Form1::OpenHelp()
{
    // The help page from the program's folder, without an announcement.
    lk::OpenHelp(about::SystemDesktop(), std::string(), false);
}

void Form1::ShowInfoWindow()
{
    // The one information window: loaded on first use, else brought to the front.
    about::ShowInfoForm(about::SystemDesktop());
}

void Form1::OpenPartnerSite()
{
    lk::OpenPartnerSite(about::SystemDesktop());
}

void Form1::WriteSampleList()
{
    lk::WriteSampleList(*this);
}

void Form1::Beep()
{
    QApplication::beep();
}

// --- Commands ---

void Form1::ChooseFileCommand()
{
    if (ChooseFile(*this, *dialog_, OpenDialogFolder())) {
        FocusNextStep();
    }
}

void Form1::StartCommand()
{
    FilterFile(currentFile_);
}

void Form1::EndCommand()
{
    if (!busy_) {
        EndProgram();
        return;
    }
    if (endRequested_) {
        return; // already answered; the run stops at once
    }
    if (ConfirmEnd()) {
        endRequested_ = true; // the run stops when the events have run
    } else {
        FocusNextStep();
    }
}

bool Form1::ConfirmEnd()
{
    return boxes_->AskYesNo(this, FromUtf8(kEndQuestion));
}

// After a file is chosen, a run or a refused question the focus goes where
// the next step is: to "&Start" when it can be pressed, else to "&Pfad". A
// run holds both, and the window itself keeps the focus meanwhile. Never to
// "&Ende" on its own, where the space bar ends the program.
void Form1::FocusNextStep()
{
    if (busy_) {
        setFocus(Qt::OtherFocusReason);
        return;
    }
    QAbstractButton* next =
        Btn.at(kStartButton)->isEnabled() ? Btn.at(kStartButton) : Btn.at(kPathButton);
    next->setFocus(Qt::OtherFocusReason);
}

void Form1::EndProgram()
{
    programEnded_ = true;
    QApplication::closeAllWindows();
    QCoreApplication::quit(); // leaves the event loop, so the process exits
}

void Form1::closeEvent(QCloseEvent* event)
{
    if (programEnded_ || !busy_) {
        event->accept();
        return;
    }
    // Closing during a run asks as "&Ende" does; the run then ends the program.
    event->ignore();
    Guarded([&] {
        if (endRequested_) {
            return;
        }
        if (ConfirmEnd()) {
            endRequested_ = true;
        } else {
            FocusNextStep();
        }
    });
}

// --- FileChoiceHost ---

std::string Form1::FileLabel() const
{
    return currentFile_;
}

void Form1::SetFileLabel(const std::string& text)
{
    SetCurrentFile(text);
}

void Form1::UpdateStartButton()
{
    lk::UpdateStartButton(*this);
}

} // namespace lk::gui
