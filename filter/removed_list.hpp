// Saving the lines a run removed as a list of their own.
#pragma once

#include "filter/list_text.hpp"
#include "filter/removed_lines.hpp"
#include "kobaltsammlung/files.hpp"

#include <memory>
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

// The bytes a run filtered, read again from its backup (or from the list
// after a dry run) and prepared as the run prepared them: without the mark,
// a UTF-16 list as UTF-8.
struct FilteredSource
{
    MappedFile file;
    ListText text;
};

// Nothing, and error set, when the file cannot be read or is no text.
std::unique_ptr<FilteredSource> OpenFilteredSource(const std::string& path, FileError& error);

// Writes the removed lines of source to target in the list's own encoding,
// behind its mark when it has one. Each line ends with the list's line end,
// the last one too, as in the filtered list. In the numbered form an empty
// line, which duplicates nothing, has an empty second field. target is
// written as a new file that takes its name when complete, with mode (the
// list's own permissions, so a private list stays private). Refuses (ESTALE)
// a source with fewer lines than recorded, or one cut short while it is read.
FileError SaveRemovedLines(const FilteredSource& source, const RemovedLines& removed,
                           const std::string& target, RemovedListForm form,
                           std::optional<mode_t> mode = std::nullopt);

// The same, reading the source file at sourcePath; refuses (EINVAL) a target
// that is the source itself.
FileError SaveRemovedLines(const std::string& sourcePath, const RemovedLines& removed,
                           const std::string& target, RemovedListForm form,
                           std::optional<mode_t> mode = std::nullopt);

// The permissions a file of removed lines gets: those of the list at path
// plus the owner's write, so the lines of a private list stay private.
// Empty when the list is gone.
std::optional<mode_t> RemovedListMode(const std::string& path);

// Whether target names the list at path or its backup, under any name: the
// removed lines must not take the place of either.
bool NamesListOrBackup(const std::string& target, const std::string& path);

} // namespace lk
