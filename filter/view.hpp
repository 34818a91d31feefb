// What a filter run needs from the window that shows it. The desktop window,
// the command-line tool and the tests each provide one.
#pragma once

#include <cstdint>
#include <string>

namespace lk {

enum class MessageIcon
{
    Critical,    // failures and warnings
    Information, // results and hints
};

enum class PumpResult
{
    Continue,   // go on with the run
    EndProgram, // the user chose to end the program: stop at once, touch nothing
};

class FilterView
{
public:
    virtual ~FilterView() = default;

    // Option controls, read once when a run starts.
    virtual bool CaseSensitiveTicked() = 0;
    virtual bool MultiColumnTicked() = 0;
    virtual int32_t SelectedSeparatorCode() = 0;
    // The display name of the separator selected at this moment, e.g. "Semikolon".
    virtual std::string SelectedSeparatorName() = 0;

    // Progress bar.
    virtual void SetProgressVisible(bool visible) = 0;
    virtual void SetProgressRange(float minimum, float maximum) = 0;
    virtual void SetProgressValue(float value) = 0; // called for every line: keep it cheap

    // Status bar panel 1 or 2.
    virtual void SetStatusText(int panel, const std::string& text) = 0;

    // Lets pending window events run; called every 32nd line.
    virtual PumpResult ProcessEvents() = 0;

    // A modal message with an OK button. Line breaks in text are CR characters.
    virtual void ShowMessage(const std::string& text, MessageIcon icon) = 0;

    virtual void SetStartEnabled(bool enabled) = 0;

    // The program-wide flag that marks a run under way.
    virtual bool Busy() const = 0;
    virtual void SetBusy(bool busy) = 0;
};

} // namespace lk
