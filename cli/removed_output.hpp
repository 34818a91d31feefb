// The files --removed and --removed-numbers name: looked at before the run,
// written while the run holds the list and before it writes anything, and
// taken back should the run not go through after. Either the run and the
// files are complete, or nothing has changed.
#pragma once

#include "cli/options.hpp"
#include "filter/removed/target_file.hpp"

#include <optional>
#include <string>

namespace lk::cli {

class RemovedOutput
{
public:
    explicit RemovedOutput(const CliOptions& options);

    bool wanted() const { return !lines_.place.path.empty() || !numbered_.place.path.empty(); }

    // Why the files cannot go where the options say, as a usage error: the
    // list or its backup under any name, a file that is there without
    // --force, a folder, a name given twice. Nothing when they can.
    std::optional<std::string> Refusal() const;

    // For RunSettings::saveRemoved: writes the files completely, then the
    // streams, then gives the files their names.
    SaveFailure Save(const HeldFile& list, const ListText& text, const RemovedLines& removed);

    // After the run: keeps the files when it went through, else takes them
    // back.
    void Settle(RunOutcome outcome);

private:
    struct Target
    {
        RemovedListForm form = RemovedListForm::Lines;
        RemovedTarget place{};
        RemovedFile file{};
    };

    const CliOptions& options_;
    Target lines_{};
    Target numbered_{.form = RemovedListForm::Numbered};
};

} // namespace lk::cli
