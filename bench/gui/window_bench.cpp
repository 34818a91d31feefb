// Runs one whole filter run through the main window (as "&Start" does) and
// prints the wall time of the run and how fast the window answered input
// during it:
//
//   window_bench FILE [--case-sensitive]
//
// Output: "seconds walk_max_latency_ms read_ms write_ms inputs worst_line". A second
// thread posts an input event every 2 ms; an input's latency is the time
// from its posting until the window handles it. walk_max_latency_ms is the
// largest latency of the inputs posted while the lines were walked; read_ms
// and write_ms are the phases before and after the walk, in which a run by
// design lets no events through; worst_line is the line the run had reached
// when the slowest input was handled.
#include "app/form1.hpp"
#include "app/program.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QProgressBar>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

class SilentBoxes final : public lk::gui::MessageBoxes
{
public:
    QString last;
    lk::MessageIcon icon = lk::MessageIcon::Information;
    void Show(QWidget*, const QString& text, lk::MessageIcon i) override
    {
        last = text;
        icon = i;
    }
    bool AskYesNo(QWidget*, const QString&) override { return false; }
};

const QEvent::Type kInputEvent = static_cast<QEvent::Type>(QEvent::User + 17);

class InputEvent final : public QEvent
{
public:
    explicit InputEvent(Clock::time_point posted) : QEvent(kInputEvent), postedAt(posted) {}
    Clock::time_point postedAt;
};

// Records when each input was posted and handled, while a run is under way.
class InputProbe final : public QObject
{
public:
    explicit InputProbe(const lk::gui::Form1& window) : window_(window) {}
    struct Sample
    {
        Clock::time_point posted, handled;
        int line; // the progress shown when the input was handled
    };
    std::vector<Sample> samples;

    bool event(QEvent* e) override
    {
        if (e->type() != kInputEvent) {
            return QObject::event(e);
        }
        if (window_.Busy()) {
            samples.push_back(
                {static_cast<InputEvent*>(e)->postedAt, Clock::now(), window_.PB->value()});
        }
        return true;
    }

private:
    const lk::gui::Form1& window_;
};

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "Aufruf: window_bench DATEI [--case-sensitive]\n");
        return 64;
    }
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    // The window remembers its options and folder: the run starts from the
    // designed state and leaves the user's configuration alone.
    QTemporaryDir configHome;
    setenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit().constData(), 1);
    QApplication app(argc, argv);
    lk::gui::SetUpApplication(app);
    lk::gui::Form1 window;
    SilentBoxes boxes;
    window.SetMessageBoxes(&boxes);
    window.show();
    QApplication::processEvents();
    window.SetFileLabel(argv[1]);
    window.UpdateStartButton();
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--case-sensitive") == 0) {
            window.ULCaseCHK->setChecked(true);
        }
    }

    InputProbe probe(window);
    std::atomic<bool> stop{false};
    std::thread poster([&] {
        while (!stop.load()) {
            QCoreApplication::postEvent(&probe, new InputEvent(Clock::now()));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });

    const auto start = Clock::now();
    window.Btn.at(lk::gui::kStartButton)->click(); // returns when the run has ended
    const auto end = Clock::now();
    stop = true;
    poster.join();

    if (boxes.icon != lk::MessageIcon::Information || window.ProgramEnded()) {
        std::fprintf(stderr, "%s\n", boxes.last.toLocal8Bit().constData());
        return 1;
    }
    double walkMax = 0;
    int worstLine = -1;
    Clock::time_point firstPump = end, lastPump = start;
    for (const auto& s : probe.samples) {
        firstPump = std::min(firstPump, s.handled);
        lastPump = std::max(lastPump, s.handled);
    }
    for (const auto& s : probe.samples) {
        if (s.posted >= firstPump && Ms(s.handled - s.posted) > walkMax) {
            walkMax = Ms(s.handled - s.posted);
            worstLine = s.line;
        }
    }
    std::printf("%.3f %.1f %.0f %.0f %zu %d\n", std::chrono::duration<double>(end - start).count(),
                walkMax, Ms(firstPump - start), Ms(end - lastPump), probe.samples.size(),
                worstLine);
    return 0;
}
