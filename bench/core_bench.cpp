// Runs one whole filter run (read, filter, backup, write, flush) through the
// core with a view that does nothing, and prints the wall time in seconds and
// the peak resident memory in bytes.
//
//   core_bench FILE [--case-sensitive] [--multi-column]
#include "filter/run.hpp"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>

namespace {

class NullView final : public lk::FilterView
{
public:
    bool caseSensitive = false;
    bool multiColumn = false;
    bool busy = false;

    bool CaseSensitiveTicked() override { return caseSensitive; }
    bool MultiColumnTicked() override { return multiColumn; }
    int32_t SelectedSeparatorCode() override { return ';'; }
    std::string SelectedSeparatorName() override { return "Semikolon"; }
    void SetProgressVisible(bool) override {}
    void SetProgressRange(float, float) override {}
    void SetProgressValue(float) override {}
    void SetStatusText(int, const std::string&) override {}
    lk::PumpResult ProcessEvents() override { return lk::PumpResult::Continue; }
    void ShowMessage(const std::string& text, lk::MessageIcon) override { message = text; }
    void SetStartEnabled(bool) override {}
    bool Busy() const override { return busy; }
    void SetBusy(bool value) override { busy = value; }
    std::string message;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "Aufruf: core_bench DATEI [--case-sensitive] [--multi-column]\n");
        return 64;
    }
    NullView view;
    for (int i = 2; i < argc; ++i) {
        view.caseSensitive |= std::strcmp(argv[i], "--case-sensitive") == 0;
        view.multiColumn |= std::strcmp(argv[i], "--multi-column") == 0;
    }
    const auto start = std::chrono::steady_clock::now();
    const lk::FilterOutcome outcome = lk::FilterFile(argv[1], view);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%.3f %ld\n", seconds, usage.ru_maxrss * 1024L);
    if (outcome != lk::FilterOutcome::Written) {
        std::fprintf(stderr, "%s\n", view.message.c_str());
        return 1;
    }
    return 0;
}
