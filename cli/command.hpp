// The command driver of listenkamm-cli: runs what the command line asks for
// with the console view and turns the outcome into the exit status.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace lk::cli {

// The whole program: parses args (without the program name), runs and returns
// the exit status. main() hands it the real streams.
// A failed write of stdout is reported on stderr and gives the status 5.
int RunCli(const std::vector<std::string>& args, std::FILE* out, std::FILE* err,
           bool stderrIsTerminal);

// The message on stderr when stdout could not be written.
std::string OutputFailedText(int error);

} // namespace lk::cli
