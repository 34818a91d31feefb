#include "console_view.hpp"

#include "cli/console_output.hpp"

#include <algorithm>
#include <cinttypes>
#include <sys/ioctl.h>
#include <unistd.h>

namespace lk::cli {
namespace {

// Columns a UTF-8 text takes on the terminal (every character one column).
size_t Columns(const std::string& text)
{
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

} // namespace

ConsoleView::ConsoleView(std::FILE* out, std::FILE* err, bool showProgress,
                         std::chrono::milliseconds refresh)
    : out_(out), err_(err), showProgress_(showProgress), refresh_(refresh)
{
    if (showProgress_) {
        winsize size{};
        if (::ioctl(fileno(err_), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
            terminalColumns_ = size.ws_col;
        }
    }
}

ConsoleView::~ConsoleView()
{
    ClearProgress();
}

void ConsoleView::OnWalkStarted(uint64_t totalLines)
{
    walking_ = true;
    progress_ = {0, totalLines, 0, 0};
    nextDraw_ = {}; // the first checkpoint draws at once
    checkpoints_ = 0;
}

bool ConsoleView::OnProgress(const RunProgress& progress)
{
    progress_ = progress;
    // Called every 32nd line; the clock is read only every 8th time.
    if (showProgress_ && walking_ && (checkpoints_++ & 7) == 0 && DrawingDue()) {
        DrawProgress();
    }
    return true;
}

void ConsoleView::OnPassStarted(int pass, int passCount, uint64_t total)
{
    pass_ = pass;
    passCount_ = passCount;
    passTotal_ = total;
    passDone_ = 0;
    nextDraw_ = {}; // each pass shows at once
}

bool ConsoleView::OnPassProgress(uint64_t done)
{
    passDone_ = done;
    if (showProgress_ && passTotal_ > 0 && DrawingDue()) {
        const auto percent =
            static_cast<unsigned>(std::min<uint64_t>(done * 100 / passTotal_, 100));
        char text[64];
        std::snprintf(text, sizeof text, "Durchgang %d von %d  %3u %%", pass_, passCount_, percent);
        DrawLine(percent, text);
    }
    return true;
}

bool ConsoleView::DrawingDue()
{
    const auto now = std::chrono::steady_clock::now();
    if (now < nextDraw_) {
        return false;
    }
    nextDraw_ = now + refresh_;
    return true;
}

void ConsoleView::DrawProgress()
{
    if (progress_.totalLines == 0) {
        return; // an empty list: nothing to show
    }
    // The counts are those of the lines done.
    const uint64_t done = progress_.linesDone;
    const uint64_t total = progress_.totalLines;
    const auto percent = static_cast<unsigned>(std::min<uint64_t>(done * 100 / total, 100));

    // Every number is as wide as the line total, so the line keeps its width
    // and the bar its length while the counts grow.
    const int width = static_cast<int>(std::to_string(total).size());
    char numbers[200];
    std::snprintf(numbers, sizeof numbers,
                  "%3u %%  %*" PRIu64 " Zeilen  %*" PRId32 " Einträge  %*" PRId32 " Doubletten",
                  percent, width, done, width, progress_.entries, width, progress_.duplicates);
    // The last pass of a run in parts says which it is.
    const std::string pass = passCount_ > 0 ? "Durchgang " + std::to_string(pass_) + " von " +
                                                  std::to_string(passCount_) + "  "
                                            : std::string();
    DrawLine(percent, pass + numbers);
}

void ConsoleView::DrawLine(unsigned percent, const std::string& text)
{
    // A bar in the room the terminal leaves, at most 30 columns; none in a
    // narrow terminal. The line never reaches the last column, so it cannot wrap.
    const size_t textColumns = Columns(text);
    const size_t room = terminalColumns_ > textColumns + 4 ? terminalColumns_ - textColumns - 4 : 0;
    const size_t barWidth = std::min<size_t>(room, 30);
    std::string line = "\r";
    if (barWidth >= 10) {
        const size_t filled = barWidth * percent / 100;
        line += "[" + std::string(filled, '#') + std::string(barWidth - filled, '-') + "] ";
    }
    line += text;
    const size_t columns = Columns(line) - 1;
    if (columns < drawnColumns_) {
        line += std::string(drawnColumns_ - columns, ' ');
    }
    Write(err_, line);
    drawnColumns_ = std::max(columns, drawnColumns_);
    ++drawings_;
}

void ConsoleView::ClearProgress()
{
    if (drawnColumns_ == 0) {
        return;
    }
    Write(err_, "\r" + std::string(drawnColumns_, ' ') + "\r");
    drawnColumns_ = 0;
}

void ConsoleView::ShowMessage(const Message& message)
{
    ClearProgress();
    walking_ = false;
    Write(message.icon == MessageIcon::Information ? out_ : err_, message.text + "\n");
}

} // namespace lk::cli
