// A private folder for a run's temporary files, readable by its owner alone:
// beside the file the run works on, on the same file system, so that its
// room is the room the run checks; or, for a run that must write nothing
// beside the file (a dry run), in the user's temporary folder ($TMPDIR, else
// /tmp). The files in it have no names (O_TMPFILE, or removed right after
// they are made), so they go with the process however it ends; the empty
// folder goes when the object does, on Ctrl+C, a logout or kill (see
// RemoveTempFilesOnSignals), and else with the next run.
#pragma once

#include "paths.hpp"

#include <string>

namespace lk {

// The user's temporary folder: $TMPDIR when it names one, else /tmp.
std::string TempRoot();

// Removes the folders that runs left when they were killed, beside path and
// in TempRoot(): those of this user that no run holds.
void RemoveStaleTempFolders(const std::string& path);

class TempFolder
{
public:
    TempFolder() = default;
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // Removes the folders that runs beside path left when they were killed,
    // then makes a new one, named ".<name>.listenkamm-parts-" and six letters.
    FileError Create(const std::string& path);
    // The same in TempRoot(), named "listenkamm-parts-" and six letters: no
    // list's name shows there to other users.
    FileError CreateInTempRoot();

    // A new file in the folder without a name, open for reading and writing;
    // -1 with errno set when none could be made.
    int NewFile() const;

    const std::string& path() const { return path_; }

private:
    FileError CreateIn(const std::string& folder, const std::string& prefix);
    void Remove();

    std::string path_;
    int fd_ = -1; // the folder, locked while it lives so that no cleanup takes it
    int cleanupTicket_ = -1;
};

} // namespace lk
