#include "console_view.hpp"

#include <algorithm>
#include <cinttypes>
#include <sys/ioctl.h>
#include <unistd.h>

namespace lk::cli {
namespace {

// The digits at the start of a status panel text such as " 123 Einträge ".
std::string LeadingNumber(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return "0";
    }
    const size_t last = text.find_first_not_of("0123456789", first);
    const std::string digits = text.substr(first, last == std::string::npos ? last : last - first);
    return digits.empty() ? "0" : digits;
}

// Columns a UTF-8 text takes on the terminal (every character one column).
size_t Columns(const std::string& text)
{
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

void Write(std::FILE* stream, const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

} // namespace

ConsoleView::ConsoleView(const CliOptions& options, std::FILE* out, std::FILE* err,
                         bool showProgress, std::chrono::milliseconds refresh)
    : options_(options), out_(out), err_(err), showProgress_(showProgress), refresh_(refresh)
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

int32_t ConsoleView::SelectedSeparatorCode()
{
    return options_.separator ? options_.separator->code : 9;
}

std::string ConsoleView::SelectedSeparatorName()
{
    return std::string(options_.separator ? options_.separator->germanName : "Tabulator");
}

void ConsoleView::SetProgressVisible(bool visible)
{
    visible_ = visible;
    if (visible) {
        nextDraw_ = {}; // the first checkpoint draws at once
        checkpoints_ = 0;
    } else {
        ClearProgress();
    }
}

void ConsoleView::SetProgressRange(float minimum, float maximum)
{
    minimum_ = minimum;
    maximum_ = maximum;
}

void ConsoleView::SetStatusText(int panel, const std::string& text)
{
    if (!showProgress_) {
        return;
    }
    (panel == 1 ? entriesText_ : duplicatesText_) = text;
}

PumpResult ConsoleView::ProcessEvents()
{
    // Called every 32nd line; the clock is read only every 8th time.
    if (showProgress_ && visible_ && (checkpoints_++ & 7) == 0) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= nextDraw_) {
            nextDraw_ = now + refresh_;
            DrawProgress();
        }
    }
    return PumpResult::Continue;
}

void ConsoleView::DrawProgress()
{
    if (maximum_ < minimum_) {
        return; // an empty list: nothing to show
    }
    // The value is the index of the line about to be walked; the counts are
    // those of the lines before it.
    const auto done = static_cast<uint64_t>(std::max(0.0f, value_ - minimum_));
    const auto total = static_cast<uint64_t>(maximum_ - minimum_) + 1;
    const auto percent = static_cast<unsigned>(std::min<uint64_t>(done * 100 / total, 100));

    // Every number is as wide as the line total, so the line keeps its width
    // and the bar its length while the counts grow.
    const int width = static_cast<int>(std::to_string(total).size());
    char numbers[200];
    std::snprintf(numbers, sizeof numbers,
                  "%3u %%  %*" PRIu64 " Zeilen  %*s Einträge  %*s Doubletten", percent, width, done,
                  width, LeadingNumber(entriesText_).c_str(), width,
                  LeadingNumber(duplicatesText_).c_str());
    const std::string text = numbers;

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

void ConsoleView::ShowMessage(const std::string& text, MessageIcon icon)
{
    ClearProgress();
    std::string lines = text;
    std::replace(lines.begin(), lines.end(), '\r', '\n');
    lines += '\n';
    Write(icon == MessageIcon::Information ? out_ : err_, lines);
}

int RunCli(const std::vector<std::string>& args, std::FILE* out, std::FILE* err,
           bool stderrIsTerminal)
{
    const Command command = ParseArguments(args);
    switch (command.kind) {
    case CommandKind::Help:
        Write(out, HelpText());
        return kExitWritten;
    case CommandKind::Version:
        Write(out, VersionText());
        return kExitWritten;
    case CommandKind::UsageError:
        Write(err, UsageHint(command.error));
        return kExitUsage;
    case CommandKind::Run:
        break;
    }
    ConsoleView view(command.options, out, err, stderrIsTerminal && !command.options.quiet);
    return ExitStatusOf(FilterFile(command.options.file, view));
}

} // namespace lk::cli
