// Saving the lines a run removed as a list of their own.
#pragma once

#include "filter/removed_lines.hpp"
#include "kobaltsammlung/files.hpp"

#include <optional>
#include <string>
#include <sys/types.h>

namespace lk {

enum class RemovedListForm
{
    Lines,    // the removed lines, byte for byte, each with its line end
    Numbered, // "Zeile;Doublette von Zeile;Inhalt", then one such line per removed line
};

inline constexpr std::string_view kNumberedHeader = "Zeile;Doublette von Zeile;Inhalt";

// Writes the removed lines, read from source (the run's backup, or the list
// itself after a dry run: the bytes the run filtered), to target. Each line
// ends with the list's line end, the last one too, as in the filtered list.
// In the numbered form an empty line, which duplicates nothing, has an empty
// second field. target is written as a new file that takes its name when
// complete, with mode (the list's own permissions, so a private list stays
// private). Refuses (EINVAL) a target that is the source itself, and
// (ESTALE) a source with fewer lines than recorded.
FileError SaveRemovedLines(const std::string& source, const RemovedLines& removed,
                           const std::string& target, RemovedListForm form,
                           std::optional<mode_t> mode = std::nullopt);

// The same from bytes already in memory (a mapped backup).
FileError SaveRemovedLines(std::string_view content, const RemovedLines& removed,
                           const std::string& target, RemovedListForm form,
                           std::optional<mode_t> mode = std::nullopt);

// Whether target names the list at path or its backup, under any name: the
// removed lines must not take the place of either.
bool NamesListOrBackup(const std::string& target, const std::string& path);

} // namespace lk
