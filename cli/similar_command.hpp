// listenkamm-cli --similar: the groups of similar entries of a list into a
// file of their own; the list stays as it is.
#pragma once

#include "cli/options.hpp"

#include <cstdio>

namespace lk::cli {

// Searches options.file and writes the groups to options.similarFile, under
// the rules of --removed: never over the list or its backup, a file there
// only with --force, a device or pipe written into. Returns the exit status.
int RunSimilarCommand(const CliOptions& options, std::FILE* out, std::FILE* err, bool showProgress);

} // namespace lk::cli
