// The command line of listenkamm-cli. No Qt and no output here, so tests can
// call every piece directly.
#pragma once

#include "filter/run.hpp"
#include "filter/separators.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lk::cli {

struct CliOptions
{
    bool caseSensitive = false;
    std::optional<SeparatorInfo> separator; // set: multi-column run
    std::vector<std::string> keyColumns;    // -k: numbers from 1 or header names
    bool header = false;                    // --header
    bool ignoreBlanks = false;              // -b
    bool foldUmlauts = false;
    bool ignoreAccents = false;
    bool ignorePunctuation = false;
    bool quiet = false;
    bool dryRun = false;
    bool force = false; // --force: replace an existing file of removed lines; undo without a record
    std::string removedFile;         // set: the removed lines go there
    std::string removedNumbersFile;  // set: the same, numbered
    std::string countsFile;          // --counts: every repeated key, how often and its first line
    uint64_t memoryLimit = 0;        // --memory: the memory the run may use; 0: automatic
    KeepRule keep = KeepRule::First; // --keep last, --unique-only
    std::vector<std::string> excludeLists; // -x, --exclude: each given, in order
    std::string similarFile;               // --similar: the groups of similar entries go there
    std::string chosenLinesFile;           // --remove-lines: the numbers of the lines to remove
    std::string file;
};

enum class CommandKind
{
    Run,
    Undo,    // options.file: the list to restore from its backup
    Similar, // options.file: the list to search for similar entries, into similarFile
    Help,
    Version,
    UsageError,
};

struct Command
{
    CommandKind kind = CommandKind::UsageError;
    CliOptions options;
    std::string error; // for UsageError: what was wrong, in German, one line
};

// Parses the arguments after the program name. Options may stand before or
// after FILE; "--" ends the options. --help and --version act where they are
// met, unless an error came before them.
Command ParseArguments(const std::vector<std::string>& args);

// A size as --memory takes it: a whole number of bytes, or of K, M, G or T
// (1024 to a step, "KiB", "MB" and the like are read alike, in either case);
// nothing for anything else or 0.
std::optional<uint64_t> ParseByteSize(std::string_view text);

// The run's options as the command line gives them.
FilterOptions FilterOptionsOf(const CliOptions& options);

} // namespace lk::cli
