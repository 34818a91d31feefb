/*
 * Builds and parses a small text record of two file identities, the list and the backup, each on a
 * labelled line after a fixed header. The record is stored in the backup's extended attribute when
 * possible, else in a hidden file beside the backup, and that file is rewritten only when it does
 * not already describe the same pair. LoadRunRecords reads both places, and RecordHolds accepts a
 * record whose two files match in either order.
 */
#include "filter/backup/run_record.hpp"

#include "kobaltsammlung/files.hpp"
#include "kobaltsammlung/sys.hpp"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <sys/stat.h>

namespace lk {
namespace {

constexpr std::string_view kHeader = "listenkamm-lauf 1\n";
// Reads take at most this many bytes, so a longer record is cut and then fails to parse.
constexpr size_t kLongestRecord = 512;

std::string IdentityLine(std::string_view label, const FileIdentity& id)
{
    // Fields are separated by single spaces; for example, an identity with the numbers 1 to 5
    // gives "liste 1 2 3 4 5\n".
    return std::string(label) + " " + std::to_string(id.device) + " " + std::to_string(id.inode) +
           " " + std::to_string(id.size) + " " + std::to_string(id.modifiedSeconds) + " " +
           std::to_string(id.modifiedNanoseconds) + "\n";
}

template <typename T> bool ReadNumber(std::string_view& text, T& value)
{
    // Exactly one space must precede each number, since from_chars skips no whitespace; a minus
    // sign fails for the unsigned fields.
    if (text.empty() || text.front() != ' ') {
        return false;
    }
    text.remove_prefix(1);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data()) {
        return false;
    }
    text.remove_prefix(static_cast<size_t>(end - text.data()));
    return true;
}

bool ReadIdentityLine(std::string_view& text, std::string_view label, FileIdentity& id)
{
    if (!text.starts_with(label)) {
        return false;
    }
    text.remove_prefix(label.size());
    if (!ReadNumber(text, id.device) || !ReadNumber(text, id.inode) || !ReadNumber(text, id.size) ||
        !ReadNumber(text, id.modifiedSeconds) || !ReadNumber(text, id.modifiedNanoseconds) ||
        !text.starts_with('\n')) {
        return false;
    }
    text.remove_prefix(1);
    // Any parsed identity is present, even though IdentityLine writes the numbers whatever present
    // holds.
    id.present = true;
    return true;
}

// The record file's text; empty when there is none (or something else lies
// under its name).
std::string ReadRecordFile(const std::string& path)
{
    const sys::Ops& os = sys::Current();
    // O_NOFOLLOW makes a link under the name fail to open, and O_NONBLOCK keeps a FIFO there from
    // blocking the open. The fstat check then refuses anything but a regular file.
    const int fd = os.open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0) {
        return {};
    }
    std::string text(kLongestRecord, '\0');
    struct stat st = {};
    ssize_t n = -1;
    if (os.fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        n = os.read(fd, text.data(), text.size());
    }
    os.close(fd);
    // A failed or empty read, or a non-regular file, leaves the text empty, which ParseRunRecord
    // rejects at the header.
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return text;
}

} // namespace

std::string RunRecordFileOf(const std::string& backup)
{
    // For a backup in folder F with base name B, this gives F/.B.lauf.
    return FolderOf(backup) + "/." + std::string(BaseName(backup)) + ".lauf";
}

std::string RunRecordText(const RunFiles& files)
{
    return std::string(kHeader) + IdentityLine("liste", files.list) +
           IdentityLine("sicherung", files.backup);
}

std::optional<RunFiles> ParseRunRecord(std::string_view text)
{
    RunFiles files;
    if (!text.starts_with(kHeader)) {
        return std::nullopt;
    }
    text.remove_prefix(kHeader.size());
    if (!ReadIdentityLine(text, "liste", files.list) ||
        !ReadIdentityLine(text, "sicherung", files.backup) || !text.empty()) {
        return std::nullopt;
    }
    return files;
}

bool SaveRunRecordAttribute(int fd, const RunFiles& files)
{
    const std::string text = RunRecordText(files);
    return sys::Current().fsetxattr(fd, kRunRecordAttribute, text.data(), text.size(), 0) == 0;
}

int SaveRunRecordFile(const std::string& backup, const RunFiles& files)
{
    // An undo's swap leaves the record in the file as true as before.
    const std::string file = RunRecordFileOf(backup);
    const std::optional<RunFiles> kept = ParseRunRecord(ReadRecordFile(file));
    // A record already holding the same two files, in either order, is left as is and reported as
    // 0.
    if (kept && RecordHolds(*kept, files.list, files.backup)) {
        return 0;
    }
    return WriteWholeFile(file, RunRecordText(files), 0600).code;
}

int SaveRunRecord(int backupFd, const std::string& backup, const RunFiles& files)
{
    // The attribute is tried first; only its failure falls back to the file beside the backup.
    if (!SaveRunRecordAttribute(backupFd, files)) {
        return SaveRunRecordFile(backup, files);
    }
    // A file left by an earlier run that could not use the attribute tells of
    // other files now.
    sys::Current().unlink(RunRecordFileOf(backup).c_str());
    return 0;
}

std::vector<RunFiles> LoadRunRecords(int backupFd, const std::string& backup)
{
    std::vector<RunFiles> records;
    std::string text(kLongestRecord, '\0');
    const ssize_t n =
        sys::Current().fgetxattr(backupFd, kRunRecordAttribute, text.data(), text.size());
    // A missing attribute makes fgetxattr return a negative count, leaving an empty text that
    // fails to parse.
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    // The attribute's record comes first, then the file's; either, both or none may parse.
    for (const std::string& found : {text, ReadRecordFile(RunRecordFileOf(backup))}) {
        if (const std::optional<RunFiles> record = ParseRunRecord(found)) {
            records.push_back(*record);
        }
    }
    return records;
}

bool RecordHolds(const RunFiles& record, const FileIdentity& list, const FileIdentity& backup)
{
    // Both identities must be present, so a missing file never matches even a record of two absent
    // files.
    return list.present && backup.present &&
           ((record.list == list && record.backup == backup) ||
            (record.list == backup && record.backup == list));
}

} // namespace lk
