// The console view of listenkamm-cli: the options come from the command line,
// messages go to stdout or stderr, and a progress line on stderr stands in for
// the window's progress bar and status bar.
#pragma once

#include "cli/options.hpp"
#include "filter/view.hpp"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace lk::cli {

class ConsoleView final : public FilterView
{
public:
    // showProgress: draw the progress line on err (a terminal, and no --quiet).
    // refresh: the least time between two drawings of it.
    ConsoleView(const CliOptions& options, std::FILE* out, std::FILE* err, bool showProgress,
                std::chrono::milliseconds refresh = std::chrono::milliseconds(250));
    ~ConsoleView() override;
    ConsoleView(const ConsoleView&) = delete;
    ConsoleView& operator=(const ConsoleView&) = delete;

    bool CaseSensitiveTicked() override { return options_.caseSensitive; }
    bool MultiColumnTicked() override { return options_.separator.has_value(); }
    int32_t SelectedSeparatorCode() override;
    std::string SelectedSeparatorName() override;

    void SetProgressVisible(bool visible) override;
    void SetProgressRange(float minimum, float maximum) override;
    void SetProgressValue(float value) override { value_ = value; }
    void SetStatusText(int panel, const std::string& text) override;
    PumpResult ProcessEvents() override;
    void ShowMessage(const std::string& text, MessageIcon icon) override;
    void SetStartEnabled(bool) override {}
    bool Busy() const override { return busy_; }
    void SetBusy(bool busy) override { busy_ = busy; }

    // How many times the progress line has been drawn (for tests).
    int drawings() const { return drawings_; }

private:
    void DrawProgress();
    void ClearProgress();

    CliOptions options_;
    std::FILE* out_;
    std::FILE* err_;
    bool showProgress_;
    std::chrono::milliseconds refresh_;
    bool busy_ = false;

    bool visible_ = false;
    float minimum_ = 0.0f;
    float maximum_ = 0.0f;
    float value_ = 0.0f;
    std::string entriesText_;
    std::string duplicatesText_;
    unsigned checkpoints_ = 0;
    std::chrono::steady_clock::time_point nextDraw_{};
    size_t drawnColumns_ = 0; // width of the progress line on the terminal; 0: none shown
    size_t terminalColumns_ = 80;
    int drawings_ = 0;
};

// The whole program: parses args (without the program name), runs and returns
// the exit status. main() hands it the real streams.
int RunCli(const std::vector<std::string>& args, std::FILE* out, std::FILE* err,
           bool stderrIsTerminal);

} // namespace lk::cli
