// The main window: the choice of the file, the options with the separator
// list, the command buttons, the pictures, the progress bar and the status
// bar. Its handlers only dispatch; the commands live in the core. It watches
// a filter run on its progress bar and status bar. Beside its controls it
// takes a list dropped on it or named on the command line, remembers the
// options and the last folder, and lets a run be stopped with Esc.
#pragma once

#include "app/core/file_choice.hpp"
#include "app/dialogs.hpp"
#include "app/elided_label.hpp"
#include "app/path_label.hpp"
#include "app/remembered_settings.hpp"
#include "filter/backup/undo.hpp"
#include "filter/messages.hpp"
#include "filter/run.hpp"
#include "sample/sample_list.hpp"

#include <QLabel>
#include <QWidget>

#include <array>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAbstractButton;
class QAction;
class QCheckBox;
class QComboBox;
class QDragEnterEvent;
class QDragLeaveEvent;
class QDropEvent;
class QGroupBox;
class QKeyEvent;
class QShowEvent;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTimer;

namespace lk::gui {

class SimilarWindow;

// Converts a length in twips (1/1440 inch) to device-independent pixels:
// 15 twips make one pixel.
int TwipsToPixels(int twips);
QRect TwipsRect(int left, int top, int width, int height);

// A picture stretched to its control, with a press and a click event.
class PictureBox final : public QLabel
{
public:
    explicit PictureBox(QWidget* parent) : QLabel(parent) {}
    void SetPicture(const QString& svgResource);

    std::function<void(Qt::MouseButton, Qt::KeyboardModifiers)> onMouseDown;
    std::function<void()> onClick;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool leftPressed_ = false;
};

// The indices of the command buttons in Form1::Btn; the index selects the
// command Btn_Click runs.
inline constexpr int kPathButton = 5;  // "&Pfad"
inline constexpr int kStartButton = 8; // "&Start"
inline constexpr int kEndButton = 9;   // "&Ende"
inline constexpr int kHelpButton = 10; // "&Hilfe"
inline constexpr int kInfoButton = 25; // "&Info"

class Form1 : public QWidget, public RunObserver, public FileChoiceHost, public SampleListHost
{
public:
    explicit Form1(QWidget* parent = nullptr);
    ~Form1() override;

    // Seams for tests; the window keeps its own Qt dialogs otherwise. The
    // objects must outlive their use.
    void SetMessageBoxes(MessageBoxes* boxes);
    void SetOpenFileDialog(OpenFileDialog* dialog);

    // --- Controls; the handlers and the tests know them by these names ---
    std::array<QGroupBox*, 2> Frame1{};
    QGroupBox* Frame2 = nullptr;
    PathLabel* CurrFilenameLBL = nullptr; // shows the chosen file; its text is the path in full
    QCheckBox* MultiColCHK = nullptr;
    QLabel* SepCharLBL = nullptr;
    QComboBox* SepCharLST = nullptr;
    QCheckBox* ULCaseCHK = nullptr;
    QPushButton* RulesBTN = nullptr; // "&Regeln…": what counts as the same entry
    ElidedLabel* RulesLBL = nullptr; // the rules that are on, in one line; empty when none
    PictureBox* Image3 = nullptr;
    PictureBox* Image4 = nullptr;
    QProgressBar* PB = nullptr;
    QStatusBar* SBAR = nullptr;
    std::array<QLabel*, 4> SBARPanels{}; // panels 1 to 4 at indices 0 to 3
    std::map<int, QAbstractButton*> Btn; // by index: kPathButton ... kInfoButton

    // --- Handlers ---
    void Form_Load();
    void Btn_Click(int index);
    void MultiColCHK_Click();
    void RulesBTN_Click(); // the rules dialog; its rules are remembered when it is left with OK
    void Image4_Click();
    void Image3_MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers);

    // --- The desktop's habits ---
    // Makes a list named on the command line or dropped on the window the
    // chosen file, as "&Pfad" would; a list that is missing or cannot be read
    // is reported and changes nothing. Refused while a run is under way.
    void ChooseGivenFile(const std::string& path);
    // Enables or disables what must not change while a run is under way:
    // "&Pfad", the options, the separator list, the sample-list gesture and
    // dropping a list.
    void SetRunControlsEnabled(bool enabled);
    // True once the user has asked to stop the run under way (Esc, "Ja").
    bool StopRequested() const { return stopRequested_; }

    // --- The filter run ---
    // Filters the list at path with the options the controls show when it
    // starts, shows the result and ends the program after a failed backup or
    // write. Does nothing while a run is under way. With chosenLines the
    // lines a person chose go instead of the duplicates, each found holding
    // its chosenContents (see RunSettings).
    void FilterFile(const std::string& path, const std::vector<uint64_t>* chosenLines = nullptr,
                    const std::vector<std::string>* chosenContents = nullptr);
    // "Ähnliche Einträge prüfen…": searches the list at path with the
    // options the controls show and opens the window of its groups, whose
    // "Übernehmen" removes the chosen lines as a run. The window, or nullptr
    // when there is none (no groups, a failure, a search ended with Esc).
    SimilarWindow* CheckSimilar(const std::string& path);
    // Whether a window of similar entries this window opened holds the list
    // at path: a run on it is then refused as locked.
    bool HeldBySimilarWindow(const std::string& path) const;
    void RemoveChosenLines(const std::string& path, const std::vector<uint64_t>& lines,
                           const std::vector<std::string>& contents);
    static QString CheckSimilarCaption();
    // The options as the controls show them now.
    FilterOptions ReadOptions() const;
    // The options the last run reported it used; nothing before the first.
    const std::optional<FilterOptions>& LastRunOptions() const { return lastRunOptions_; }
    // Panel 1 " <entries> Einträge ", panel 2 " <duplicates> Doubletten gefunden ".
    void ShowCounts(int32_t entries, int32_t duplicates);
    // After an undo in the review window of the run on path: panel 1 says
    // " Rückgängig gemacht " while the unfiltered list is back, the run's
    // counts when the filtered one is again.
    void ShowUndone(const std::string& path, bool unfilteredBack, int32_t entries,
                    int32_t duplicates);
    // True while a run is under way.
    bool Busy() const override;

    // --- RunObserver ---
    bool OnPreparing() override;
    void OnWalkStarted(uint64_t totalLines) override;
    bool OnProgress(const RunProgress& progress) override;
    void OnPassStarted(int pass, int passCount, uint64_t total) override;
    bool OnPassProgress(uint64_t done) override;

    // A modal message with an OK button.
    void ShowMessage(const std::string& text, MessageIcon icon) override;
    void SetStartEnabled(bool enabled) override;

    // --- FileChoiceHost ---
    std::string FileLabel() const override;
    void SetFileLabel(const std::string& text) override;

    // Enables "&Start" when a file is chosen and no run is under way.
    void UpdateStartButton() override;

    // --- SampleListHost ---
    void Beep() override;

    // True once the program has been ended (all windows closed, event loop told to quit).
    bool ProgramEnded() const { return programEnded_; }

    // How often a run lets events through at most.
    static constexpr std::chrono::milliseconds kPumpInterval{15};

protected:
    // Commands attached by other parts of the program.
    virtual void OpenHelp();        // "&Hilfe": the command is attached separately
    virtual void ShowInfoWindow();  // "&Info": the command is attached separately
    virtual void OpenPartnerSite(); // the partner banner: the command is attached separately
    virtual void WriteSampleList(); // the hidden gesture: writes the sample list

    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void CreateControls();
    void CreateSidePicture();
    void CreateFileFrame(); // the chosen file and "&Pfad"
    void CreateOptionsFrame();
    void CreateCommandsFrame(); // the banner and the four command buttons
    void ConnectControls();     // clicks to handlers, and the tab order
    QAbstractButton* CreatePictureButton(QWidget* parent, int index, const QString& caption,
                                         const QIcon& icon, const QRect& geometry);
    void CreateStatusBar();
    void CreateShortcuts();
    void CreateSimilarAction(); // the context menu's "Ähnliche Einträge prüfen…"
    void UpdateClock();

    void ChooseFileCommand();
    void StartCommand();
    void EndCommand();
    bool ConfirmEnd();
    void EndProgram();
    void FocusNextStep();

    void BeginRun();
    void EndRun();
    void ShowReport(const RunReport& report, const std::string& path);
    bool ConfirmBackupReplacement(const std::string& path);
    bool FilteredByTheWindow(const std::string& path) const;
    bool LetEventsRun();
    // Makes path the chosen file ("(kein)": none) and shows it, with its own
    // list rules; the one place the chosen file changes.
    void SetCurrentFile(const std::string& path);
    void TakeListRules(const std::string& previousFile);
    void ShowChosenFile();
    void ClearCounts();
    std::string OpenDialogFolder() const;
    void RestoreOptions();
    void RememberOptions();
    void ShowRules();
    void AskStopRun();
    bool RunMustStop() const { return endRequested_ || stopRequested_; }

    void FlushRunDisplay();
    void ShowBar();
    void ShowUnexpectedError(const std::string& reason);
    template <class Handler> void Guarded(Handler&& handler);

    std::unique_ptr<QtMessageBoxes> ownBoxes_;
    std::unique_ptr<QtOpenFileDialog> ownDialog_;
    MessageBoxes* boxes_ = nullptr;
    OpenFileDialog* dialog_ = nullptr;
    QTimer* clock_ = nullptr;
    QAction* similarAction_ = nullptr;
    RememberedSettings settings_;
    // The key rules of "&Regeln…" (RememberedOptions::rules); the key
    // columns reach a run only with "Liste enthält mehrere Spalten".
    FilterOptions rules_;

    // The chosen file, or "(kein)". The label only shows it, shortened to its
    // width, so the window keeps the path itself rather than reading it back.
    std::string currentFile_{kNoFile};
    std::optional<FilterOptions> lastRunOptions_;
    bool busy_ = false;
    bool endRequested_ = false;
    bool programEnded_ = false;
    bool stopRequested_ = false;     // Esc: stop the run, keep the program
    bool runControlsEnabled_ = true; // false while a run is under way
    // The drag over the window: the one list it carries, or nothing when it
    // carries several, a folder or no local file. Empty while no drag is over it.
    std::optional<std::optional<std::string>> draggedList_;

    // The run's latest numbers, handed to the widgets when events run.
    RunProgress progress_;
    bool countsChanged_ = false;
    uint64_t nextBarStep_ = 0; // the bar is painted again once this many lines are done
    std::chrono::steady_clock::time_point lastPump_{};
    // The list and backup as each written run of the window left them.
    std::vector<RunFiles> writtenRuns_;
};

template <class Handler> void Form1::Guarded(Handler&& handler)
{
    try {
        handler();
    } catch (const std::exception& error) {
        ShowUnexpectedError(error.what());
    } catch (...) {
        ShowUnexpectedError("Unbekannte Ausnahme");
    }
}

} // namespace lk::gui
