// The texts listenkamm-cli prints on its own: the help, the version and the
// hint after a usage error.
#pragma once

#include <string>

namespace lk::cli {

// The answers to --help and --version.
std::string HelpText();
std::string VersionText();
// The short hint on stderr for a usage error.
std::string UsageHint(const std::string& error);

} // namespace lk::cli
