// What a run left, kept with its backup: the command line has no memory
// between calls, so a later undo reads here whether the list and the backup
// are still the files the run (or the last undo) left under their names.
#pragma once

#include "filter/backup/file_identity.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lk {

// The backup's extended attribute that holds the record.
inline constexpr const char* kRunRecordAttribute = "user.listenkamm.lauf";

// Where the record goes when the backup takes no such attribute (a file
// system without user attributes, a backup the user may not change): a
// hidden file beside the backup, readable by its owner alone.
std::string RunRecordFileOf(const std::string& backup);

// The record as a short text, and back; nothing for a text that is no record
// of this version.
std::string RunRecordText(const RunFiles& files);
std::optional<RunFiles> ParseRunRecord(std::string_view text);

// Keeps the record with the backup open as backupFd under the name backup:
// in its attribute (and removes the file beside it), else in that file. 0,
// or the errno of the failure to write the file.
int SaveRunRecord(int backupFd, const std::string& backup, const RunFiles& files);

// The two halves of it. The attribute of the file open as fd: false where
// it takes none. The file beside the backup, unless it holds the same two
// files already: 0 or the errno of the failure.
bool SaveRunRecordAttribute(int fd, const RunFiles& files);
int SaveRunRecordFile(const std::string& backup, const RunFiles& files);

// The records kept for the backup: the one in its attribute, then the one in
// the file beside it.
std::vector<RunFiles> LoadRunRecords(int backupFd, const std::string& backup);

// True when list and backup are the record's two files, in either order: an
// undo whose record could not be renewed left them swapped, and swapping them
// back is as safe as the first swap.
bool RecordHolds(const RunFiles& record, const FileIdentity& list, const FileIdentity& backup);

} // namespace lk
