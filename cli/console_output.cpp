#include "cli/console_output.hpp"

#include <cerrno>

namespace lk::cli {

namespace {

// The errno of the first failed write of the report's stream, which the
// stream itself forgets.
std::FILE* gReportStream = nullptr;
int gFirstWriteError = 0;

} // namespace

void WatchReportStream(std::FILE* stream)
{
    gReportStream = stream;
    gFirstWriteError = 0;
}

int FirstReportWriteError()
{
    return gFirstWriteError;
}

void Write(std::FILE* stream, const std::string& text)
{
    // A text longer than the stream's buffer goes out in fwrite itself: its
    // failure and reason come from there, not from the flush after it.
    int error = 0;
    if (std::fwrite(text.data(), 1, text.size(), stream) < text.size()) {
        error = errno;
    }
    if (std::fflush(stream) != 0 && error == 0) {
        error = errno;
    }
    if (error != 0 && stream == gReportStream && gFirstWriteError == 0) {
        gFirstWriteError = error;
    }
}

} // namespace lk::cli
