// The files --removed, --removed-numbers and --counts name: looked at before
// the run, written while the run holds the list and before it writes
// anything, and taken back should the run not go through after. Either the
// run and the files are complete, or nothing has changed.
#pragma once

#include "cli/options.hpp"
#include "filter/removed/target_file.hpp"

#include <optional>
#include <string>
#include <vector>

namespace lk::cli {

class RemovedOutput
{
public:
    explicit RemovedOutput(const CliOptions& options);

    bool wanted() const { return !lines_.place.path.empty() || !numbered_.place.path.empty(); }
    bool countsWanted() const { return !counts_.place.path.empty(); }

    // Why the files cannot go where the options say, as a usage error: the
    // list or its backup under any name, a file that is there without
    // --force, a folder, a name given twice. Nothing when they can.
    std::optional<std::string> Refusal() const;

    // For RunSettings::saveRemoved: writes the files completely, then the
    // streams, then gives the files their names. With counts wanted, all
    // that waits for SaveCounts, which the run calls next with the same
    // text, so that no stream gets its lines before every file is written.
    SaveFailure Save(const HeldFile& list, const ListText& text, const RemovedLines& removed);

    // For RunSettings::saveCounts: the same for the counts and whatever
    // waits for them.
    SaveFailure SaveCounts(const HeldFile& list, const ListText& text,
                           const std::vector<KeyCount>& counts);

    // After the run: keeps the files when it went through, else takes them
    // back.
    void Settle(RunOutcome outcome);

private:
    enum class Content
    {
        Lines,
        Numbered,
        Counts,
    };

    struct Target
    {
        Content content = Content::Lines;
        RemovedTarget place{};
        RemovedFile file{};
    };

    // Writes every file that is asked for, streams last, then names them.
    SaveFailure SaveAll(const HeldFile& list, const ListText& text);
    FileError Write(Target& target, const ListText& text, const RemovedListAccess& access);

    const CliOptions& options_;
    Target lines_{};
    Target numbered_{.content = Content::Numbered};
    Target counts_{.content = Content::Counts};
    // Handed over by the run, alive until it returns from SaveCounts.
    const RemovedLines* removed_ = nullptr;
    const std::vector<KeyCount>* keyCounts_ = nullptr;
};

} // namespace lk::cli
