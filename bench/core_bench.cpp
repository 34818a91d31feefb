// Runs one whole filter run (read, filter, backup, write, flush) through the
// core with a view that does nothing, and prints the wall time in seconds and
// the peak resident memory in bytes.
//
//   core_bench FILE [--case-sensitive] [--multi-column] [--record-removed]
//              [--count-keys] [--key SPALTEN] [--ignore-blanks] [--fold-umlauts] [--ignore-accents]
//              [--ignore-punctuation] [--keep-last | --unique-only] [--sse2-sixteens]
//                                              (--key implies --multi-column)
//
// --sse2-sixteens forms keys with SSE2's steps alone where the processor
// could pack sixteen bytes with SSSE3: what a processor without it takes.
#include "filter/keys/key_value.hpp"
#include "filter/messages.hpp"
#include "filter/run.hpp"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>

namespace {

// Watches nothing: the run alone is measured.
class NullObserver final : public lk::RunObserver
{
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "Aufruf: core_bench DATEI [--case-sensitive] [--multi-column] "
                             "[--record-removed]\n");
        return 64;
    }
    lk::FilterOptions options;
    lk::RunSettings settings;
    for (int i = 2; i < argc; ++i) {
        settings.recordRemoved |= std::strcmp(argv[i], "--record-removed") == 0;
        settings.countKeys |= std::strcmp(argv[i], "--count-keys") == 0;
        options.caseSensitive |= std::strcmp(argv[i], "--case-sensitive") == 0;
        options.ignoreBlanks |= std::strcmp(argv[i], "--ignore-blanks") == 0;
        options.foldUmlauts |= std::strcmp(argv[i], "--fold-umlauts") == 0;
        options.ignoreAccents |= std::strcmp(argv[i], "--ignore-accents") == 0;
        options.ignorePunctuation |= std::strcmp(argv[i], "--ignore-punctuation") == 0;
        if (std::strcmp(argv[i], "--sse2-sixteens") == 0) {
            lk::KeyValueForm::AllowPackedSixteens(false);
        }
        if (std::strcmp(argv[i], "--keep-last") == 0) {
            options.keep = lk::KeepRule::Last;
        }
        if (std::strcmp(argv[i], "--unique-only") == 0) {
            options.keep = lk::KeepRule::UniqueOnly;
        }
        const bool key = std::strcmp(argv[i], "--key") == 0 && i + 1 < argc;
        if (key) {
            for (const char* at = argv[++i]; *at != '\0';) {
                const char* comma = std::strchr(at, ',');
                const size_t length =
                    comma != nullptr ? static_cast<size_t>(comma - at) : std::strlen(at);
                options.keyColumns.emplace_back(at, length);
                at += length + (comma != nullptr ? 1 : 0);
            }
        }
        if (key || std::strcmp(argv[i], "--multi-column") == 0) {
            options.multiColumn = true;
            options.separatorCode = ';';
        }
    }
    NullObserver observer;
    const auto start = std::chrono::steady_clock::now();
    const lk::RunReport report = lk::RunFilter(argv[1], options, observer, settings);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%.3f %ld\n", seconds, usage.ru_maxrss * 1024L);
    if (report.outcome != lk::RunOutcome::Written) {
        const auto message = lk::ReportMessage(report, argv[1]);
        std::fprintf(stderr, "%s\n", message ? message->text.c_str() : "angehalten");
        return 1;
    }
    return 0;
}
