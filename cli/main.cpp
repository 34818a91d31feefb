// listenkamm-cli: the filter of Listenkamm for scripts and terminals.
#include "cli/console_view.hpp"
#include "kobaltsammlung/temp_cleanup.hpp"

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv)
{
    lk::RemoveTempFilesOnSignals();
    const std::vector<std::string> args(argv + 1, argv + argc);
    return lk::cli::RunCli(args, stdout, stderr, ::isatty(STDERR_FILENO) == 1);
}
