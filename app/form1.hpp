// The main window: the choice of the file, the options with the separator
// list, the command buttons, the pictures, the progress bar and the status
// bar. Its handlers only dispatch; the commands live in the core. It is also
// the view of a filter run.
#pragma once

#include "app/core/file_choice.hpp"
#include "app/dialogs.hpp"
#include "filter/view.hpp"
#include "sample/sample_list.hpp"

#include <QLabel>
#include <QWidget>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QProgressBar;
class QStatusBar;
class QTimer;

namespace lk::gui {

// Converts a length in twips (1/1440 inch) to device-independent pixels:
// 15 twips make one pixel.
int TwipsToPixels(int twips);
QRect TwipsRect(int left, int top, int width, int height);

// Mouse button and modifier codes as the window's handlers take them:
// buttons 1 left, 2 right, 4 middle; modifiers summed, 1 Shift, 2 Ctrl, 4 Alt.
int16_t MouseButtonCode(Qt::MouseButton button);
int16_t ShiftStateCode(Qt::KeyboardModifiers modifiers);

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

class Form1 : public QWidget, public FilterView, public FileChoiceHost, public SampleListHost
{
public:
    explicit Form1(QWidget* parent = nullptr);
    ~Form1() override;

    // Seams for tests; the window keeps its own Qt dialogs otherwise. The
    // objects must outlive their use.
    void SetMessageBoxes(MessageBoxes* boxes);
    void SetOpenFileDialog(OpenFileDialog* dialog);

    // --- Controls, named as in the window's design ---
    std::array<QGroupBox*, 2> Frame1{};
    QGroupBox* Frame2 = nullptr;
    QLabel* CurrFilenameLBL = nullptr;
    QCheckBox* MultiColCHK = nullptr;
    QLabel* SepCharLBL = nullptr;
    QComboBox* SepCharLST = nullptr;
    QCheckBox* ULCaseCHK = nullptr;
    PictureBox* Image3 = nullptr;
    PictureBox* Image4 = nullptr;
    QProgressBar* PB = nullptr;
    QStatusBar* SBAR = nullptr;
    std::array<QLabel*, 4> SBARPanels{}; // panels 1 to 4 at indices 0 to 3
    std::map<int, QAbstractButton*> Btn; // by index: 5, 8, 9, 10, 25

    // --- Handlers ---
    void Form_Load();
    void Btn_Click(int16_t index);
    void MultiColCHK_Click();
    void Image4_Click();
    void Image3_MouseDown(int16_t button, int16_t shift);

    // --- FilterView ---
    bool CaseSensitiveTicked() override;
    bool MultiColumnTicked() override;
    int32_t SelectedSeparatorCode() override;
    std::string SelectedSeparatorName() override;
    void SetProgressVisible(bool visible) override;
    void SetProgressRange(float minimum, float maximum) override;
    void SetProgressValue(float value) override;
    void SetStatusText(int panel, const std::string& text) override;
    PumpResult ProcessEvents() override;
    void ShowMessage(const std::string& text, MessageIcon icon) override;
    void SetStartEnabled(bool enabled) override;
    bool Busy() const override;
    void SetBusy(bool busy) override;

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

private:
    void CreateControls();
    QAbstractButton* CreatePictureButton(QWidget* parent, int index, const QString& caption,
                                         const QIcon& icon, const QRect& geometry);
    void CreateStatusBar();
    void UpdateClock();

    void ChooseFileCommand();
    void StartCommand();
    void EndCommand();
    bool ConfirmEnd();
    void EndProgram();

    void FlushRunDisplay();
    void ShowUnexpectedError(const std::string& reason);
    template <class Handler> void Guarded(Handler&& handler);

    std::unique_ptr<QtMessageBoxes> ownBoxes_;
    std::unique_ptr<QtOpenFileDialog> ownDialog_;
    MessageBoxes* boxes_ = nullptr;
    OpenFileDialog* dialog_ = nullptr;
    QTimer* clock_ = nullptr;

    bool busy_ = false;
    bool endRequested_ = false;
    bool programEnded_ = false;

    // The run's latest display state, handed to the widgets when events run.
    float progressMin_ = 0, progressMax_ = 0, progressValue_ = 0;
    std::array<std::string, 2> pendingPanels_;
    std::array<bool, 2> panelChanged_{};
    std::chrono::steady_clock::time_point lastPump_{};
};

} // namespace lk::gui
