// Saving the lines a run removed as a list of their own.
#pragma once

#include "filter/removed/record.hpp"
#include "filter/walk/list_text.hpp"
#include "kobaltsammlung/files.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace lk {

enum class RemovedListForm
{
    Lines,    // the removed lines, byte for byte, each with its line end
    Numbered, // "Zeile;Doublette von Zeile;Inhalt", then one such line per removed line
};

inline constexpr std::string_view kNumberedHeader = "Zeile;Doublette von Zeile;Inhalt";

// The bytes a run filtered, read again from its backup (or from the list
// itself) and prepared as the run prepared them: without the mark, a UTF-16
// list as UTF-8.
struct FilteredSource
{
    MappedFile file;
    ListText text;
};

// Nothing, and error set, when the file cannot be read or is no text.
std::unique_ptr<FilteredSource> OpenFilteredSource(const std::string& path, FileError& error);
std::unique_ptr<FilteredSource> OpenFilteredSource(int fd, FileError& error);

// Who may read a file of removed lines: nobody the list keeps out. It gets
// the list's permission bits with the owner's write, and the list's group;
// where the user may not give it that group, the group and others get no
// rights (see NewFile::SetGroup).
struct RemovedListAccess
{
    mode_t mode = 0600;
    gid_t group = 0;
};

RemovedListAccess RemovedListAccessOf(const struct stat& list);

// The same for the list at path; empty when the list is gone.
std::optional<RemovedListAccess> RemovedListAccessOf(const std::string& path);

// Writes the removed lines of text into sink in the list's own encoding,
// behind its mark when it has one. Each line ends with the list's line end,
// the last one too, as in the filtered list. In the numbered form an empty
// line, which duplicates nothing, has an empty second field. The sink may
// hold the bytes it is given by reference: finish is called while they are
// all still there, and its answer returned. Refuses (ESTALE) a text with
// fewer lines than recorded, without calling finish.
FileError WriteRemovedLines(const ListText& text, const RemovedLines& removed, RemovedListForm form,
                            LineSink& sink, const std::function<FileError()>& finish);

// Writes the removed lines of source to target (see RemovedFile): a file
// there is replaced where its links lead, a character device or FIFO written
// into; anything else (a folder, a socket) is refused with EISDIR, links in
// a loop with ELOOP. Without access the new file gets the usual permissions
// of a new file. Refuses (ESTALE) a source cut short while it is read.
FileError SaveRemovedLines(const FilteredSource& source, const RemovedLines& removed,
                           const std::string& target, RemovedListForm form,
                           std::optional<RemovedListAccess> access = std::nullopt);

// The same, reading the source file at sourcePath; refuses (EINVAL) a target
// that is the source itself.
FileError SaveRemovedLines(const std::string& sourcePath, const RemovedLines& removed,
                           const std::string& target, RemovedListForm form,
                           std::optional<RemovedListAccess> access = std::nullopt);

// Where path leads: its symbolic links followed, its folders as the system
// resolves them ("..", ".", links among them), so that two names can be
// compared. A folder that cannot be resolved is taken as written.
std::string PlaceOf(const std::string& path);

// Whether target names the list at path or its backup, under any name: a
// hard or symbolic link to either, another spelling of the same place, the
// place where the backup of a list behind links goes before it exists. The
// removed lines must not take the place of either.
bool NamesListOrBackup(const std::string& target, const std::string& path);

} // namespace lk
