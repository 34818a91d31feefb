// Filters a list (ignoring case or not) with its removed lines recorded,
// opens the window of removed lines over it and scrolls through it to the
// end, under Qt's offscreen platform:
//
//   review_bench FILE [--case-sensitive]
//
// FILE is filtered in place (give it a copy). Output, one line:
// "removed open_ms max_step_ms median_step_ms search_ms search_slice_ms
// search_at_once_ms rss_mib anon_mib rss_open_mib anon_open_mib". open_ms is the time from the
// button until the window has painted its first rows; a step is one input while scrolling (page
// down, a jump of the scroll bar, Ctrl+End) up to the window having painted its answer; search_ms
// is a search for "berlin" from its start until it has gone through and the table shows its end,
// search_slice_ms the longest the event loop waited for it meanwhile, search_at_once_ms the same
// search run through without a break (as the window's saving of the lines
// shown does); rss and anon are the resident and the anonymous
// resident memory after the run, and again with the window open.
#include "app/program.hpp"
#include "app/review_window.hpp"
#include "filter/backup/writeback.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

class SilentBoxes final : public lk::gui::MessageBoxes
{
public:
    void Show(QWidget*, const QString&, lk::MessageIcon) override {}
    bool AskYesNo(QWidget*, const QString&) override { return false; }
};

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// A line of /proc/self/status in MiB.
long StatusMiB(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0) {
            return std::stol(line.substr(std::strlen(key))) / 1024;
        }
    }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "Aufruf: review_bench DATEI [--case-sensitive]\n");
        return 64;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    lk::gui::SetUpApplication(app);
    const std::string path = argv[1];
    lk::FilterOptions options;
    options.caseSensitive = argc > 2 && std::strcmp(argv[2], "--case-sensitive") == 0;
    lk::RunObserver quiet;
    const lk::RunReport report = lk::RunFilter(path, options, quiet, {.recordRemoved = true});
    if (report.outcome != lk::RunOutcome::Written) {
        std::fprintf(stderr, "Lauf fehlgeschlagen\n");
        return 1;
    }
    const long rss = StatusMiB("VmRSS:");
    const long anon = StatusMiB("RssAnon:");

    SilentBoxes boxes;
    QWidget owner;
    const auto opening = Clock::now();
    lk::gui::ShowReviewWindow(&owner, report, path, boxes);
    lk::gui::ReviewWindow* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* review = dynamic_cast<lk::gui::ReviewWindow*>(w)) {
            window = review;
        }
    }
    if (window == nullptr) {
        std::fprintf(stderr, "kein Fenster\n");
        return 1;
    }
    QApplication::processEvents();
    window->LinesTBL->viewport()->repaint();
    const double openMs = Ms(Clock::now() - opening);
    const long rssOpen = StatusMiB("VmRSS:");
    const long anonOpen = StatusMiB("RssAnon:");

    // Each step: an input to the table, then its painted answer.
    std::vector<double> steps;
    const auto step = [&](auto&& input) {
        const auto t = Clock::now();
        input();
        QApplication::processEvents();
        window->LinesTBL->viewport()->repaint();
        steps.push_back(Ms(Clock::now() - t));
    };
    const auto key = [&](int k, Qt::KeyboardModifiers modifiers = {}) {
        QKeyEvent press(QEvent::KeyPress, k, modifiers);
        QApplication::sendEvent(window->LinesTBL, &press);
    };
    window->LinesTBL->setFocus();
    for (int i = 0; i < 100; ++i) {
        step([&] { key(Qt::Key_PageDown); });
    }
    QScrollBar* bar = window->LinesTBL->verticalScrollBar();
    for (int i = 1; i <= 200; ++i) {
        step([&] { bar->setValue(static_cast<int>(int64_t{bar->maximum()} * i / 200)); });
    }
    step([&] { key(Qt::Key_Home, Qt::ControlModifier); });
    step([&] { key(Qt::Key_End, Qt::ControlModifier); });
    for (int i = 0; i < 100; ++i) {
        step([&] { key(Qt::Key_PageUp); });
    }
    std::vector<double> sorted = steps;
    std::sort(sorted.begin(), sorted.end());

    const auto searching = Clock::now();
    double sliceMs = 0;
    window->Model().SetSearch(QStringLiteral("berlin"));
    while (window->Model().Searching()) {
        const auto t = Clock::now();
        QApplication::processEvents();
        sliceMs = std::max(sliceMs, Ms(Clock::now() - t));
    }
    window->LinesTBL->viewport()->repaint();
    const double searchMs = Ms(Clock::now() - searching);
    window->Model().SetSearch(QString());
    const auto atOnce = Clock::now();
    window->Model().SetSearch(QStringLiteral("berlin"));
    window->Model().FinishSearch();
    window->LinesTBL->viewport()->repaint();
    const double atOnceMs = Ms(Clock::now() - atOnce);

    std::printf("%zu %.0f %.1f %.1f %.0f %.1f %.0f %ld %ld %ld %ld\n", report.removed->size(),
                openMs, sorted.back(), sorted[sorted.size() / 2], searchMs, sliceMs, atOnceMs, rss,
                anon, rssOpen, anonOpen);
    return 0;
}
