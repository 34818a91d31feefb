// The console view of listenkamm-cli: a progress line on stderr while a run
// goes, and the run's message on stdout (a result) or stderr (a failure).
#pragma once

#include "filter/messages.hpp"
#include "filter/run.hpp"

#include <chrono>
#include <cstdio>
#include <string>

namespace lk::cli {

class ConsoleView final : public RunObserver
{
public:
    // showProgress: draw the progress line on err (a terminal, and no --quiet).
    // refresh: the least time between two drawings of it.
    ConsoleView(std::FILE* out, std::FILE* err, bool showProgress,
                std::chrono::milliseconds refresh = std::chrono::milliseconds(250));
    ~ConsoleView() override;
    ConsoleView(const ConsoleView&) = delete;
    ConsoleView& operator=(const ConsoleView&) = delete;

    void OnWalkStarted(uint64_t totalLines) override;
    bool OnProgress(const RunProgress& progress) override;
    void OnPassStarted(int pass, int passCount, uint64_t total) override;
    bool OnPassProgress(uint64_t done) override;

    // Clears the progress line and writes the message with a final line break.
    void ShowMessage(const Message& message);

    // How many times the progress line has been drawn (for tests).
    int drawings() const { return drawings_; }

private:
    void DrawProgress();
    void DrawLine(unsigned percent, const std::string& text);
    void ClearProgress();
    bool DrawingDue();

    std::FILE* out_;
    std::FILE* err_;
    bool showProgress_;
    std::chrono::milliseconds refresh_;

    bool walking_ = false;
    RunProgress progress_;
    // A run in parts: the pass under way (from 1), of passCount_; its work
    // and how much of it is done, before the last pass.
    int pass_ = 0;
    int passCount_ = 0;
    uint64_t passTotal_ = 0;
    uint64_t passDone_ = 0;
    unsigned checkpoints_ = 0;
    std::chrono::steady_clock::time_point nextDraw_{};
    size_t drawnColumns_ = 0; // width of the progress line on the terminal; 0: none shown
    size_t terminalColumns_ = 80;
    int drawings_ = 0;
};

} // namespace lk::cli
