// listenkamm-cli: the filter of Listenkamm for scripts and terminals.
#include "cli/command.hpp"
#include "cli/exit_status.hpp"
#include "kobaltsammlung/temp_cleanup.hpp"

#include <cerrno>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv)
{
    lk::RemoveTempFilesOnSignals();
    const std::vector<std::string> args(argv + 1, argv + argc);
    const int status = lk::cli::RunCli(args, stdout, stderr, ::isatty(STDERR_FILENO) == 1);
    // Closing can still fail (a network file system reports late).
    if (std::fclose(stdout) != 0 && status != lk::cli::kExitOtherFailure) {
        const std::string text = lk::cli::OutputFailedText(errno);
        std::fwrite(text.data(), 1, text.size(), stderr);
        return lk::cli::kExitOtherFailure;
    }
    return status;
}
