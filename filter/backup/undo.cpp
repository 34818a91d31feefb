#include "filter/backup/undo.hpp"

#include "filter/backup/run_record.hpp"
#include "filter/backup/writeback.hpp"
#include "kobaltsammlung/files.hpp"
#include "kobaltsammlung/held_file.hpp"
#include "kobaltsammlung/sys.hpp"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace lk {
namespace {

bool Unsupported(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// The second name of the filtered list while the backup takes the list's
// name, for file systems without a swap of their own. Always the same, so
// that the next undo finds it should this one be killed between its renames.
std::string SecondNameOf(const std::string& path)
{
    return FolderOf(path) + "/." + std::string(BaseName(path)) + ".rueckgaengig";
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when name is one more name of the file at one of the others.
bool SecondNameOfEither(const std::string& name, const std::string& a, const std::string& b)
{
    const sys::Ops& os = sys::Current();
    struct stat st = {};
    struct stat other = {};
    if (os.lstat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    return (os.lstat(a.c_str(), &other) == 0 && SameFile(st, other)) ||
           (os.lstat(b.c_str(), &other) == 0 && SameFile(st, other));
}

// The swap in three steps. 0, or the errno of the step that failed.
int SwapInSteps(const std::string& path, const std::string& backup)
{
    const sys::Ops& os = sys::Current();
    const std::string hidden = SecondNameOf(path);
    int error = os.link(path.c_str(), hidden.c_str()) == 0 ? 0 : errno;
    // A second name left by an undo killed after its first step goes first;
    // anything else under that name stays, and refuses the undo.
    if (error == EEXIST && SecondNameOfEither(hidden, path, backup) &&
        os.unlink(hidden.c_str()) == 0) {
        error = os.link(path.c_str(), hidden.c_str()) == 0 ? 0 : errno;
    }
    if (error != 0) {
        // Without a second name the list's name would stand empty for a
        // moment: refused.
        return error;
    }
    if (os.rename(backup.c_str(), path.c_str()) != 0) {
        error = errno;
        os.unlink(hidden.c_str());
        return error;
    }
    if (os.rename(hidden.c_str(), backup.c_str()) != 0) {
        // The original is back, but the filtered list would be left under
        // the hidden name: go back to where the undo started, again without
        // a moment in which the list's name stands empty.
        error = errno;
        if (os.link(path.c_str(), backup.c_str()) == 0) {
            os.rename(hidden.c_str(), path.c_str());
        }
        return error;
    }
    return 0;
}

// 0, or the errno of the failure; both names hold what they held before then.
int Swap(const std::string& path, const std::string& backup)
{
    if (sys::Current().exchange(path.c_str(), backup.c_str()) == 0) {
        return 0;
    }
    if (const int error = errno; !Unsupported(error)) {
        return error;
    }
    return SwapInSteps(path, backup);
}

// Holds the file under exactly this name for the swap, as a run holds its
// list. Done, or why not (with error for Failed).
UndoResult Hold(const std::string& name, HeldFile& file, int& error)
{
    HeldFile::Result held = HeldFile::Open(name);
    switch (held.failure) {
    case HoldFailure::None:
        if (held.file.filePath() != name) {
            return UndoResult::NotRegular; // became a link meanwhile
        }
        file = std::move(held.file);
        return UndoResult::Done;
    case HoldFailure::Locked:
        return UndoResult::Locked;
    case HoldFailure::NotFound:
    case HoldFailure::Unreadable:
        break;
    }
    error = held.error;
    return UndoResult::Failed;
}

// An undo in steps killed between its renames left the original under the
// list's name (held as list), the filtered list under the second name alone,
// and no backup: the second name becomes the backup's, as that undo would
// have done. NoBackup when no such file is there.
UndoResult FinishInterruptedSwap(const HeldFile& list, const std::string& backup, int& error)
{
    const sys::Ops& os = sys::Current();
    const std::string hidden = SecondNameOf(list.filePath());
    struct stat st = {};
    if (os.lstat(hidden.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || list.Is(st)) {
        return UndoResult::NoBackup;
    }
    HeldFile filtered;
    if (const UndoResult r = Hold(hidden, filtered, error); r != UndoResult::Done) {
        return r;
    }
    if (os.link(hidden.c_str(), backup.c_str()) != 0) {
        error = errno;
        return UndoResult::Failed;
    }
    os.unlink(hidden.c_str()); // else a second name of the backup stays, which harms nothing
    // That undo kept it before its renames, should it have been able to.
    SaveRunRecord(filtered.fd(), backup,
                  {IdentityOf(list.opened()), IdentityOf(filtered.opened())});
    return UndoResult::Done;
}

// Whether the files now under the two names are those the run left, as the
// caller or else the record kept with the backup (open as backupFd) tells.
// Changed sets backupChanged when the list is as it was.
UndoResult Compare(const RunFiles& now, const RunFiles* expected, int backupFd,
                   const std::string& backup, WithoutRecord withoutRecord, bool& backupChanged)
{
    if (expected != nullptr) {
        backupChanged = now.list == expected->list;
        return now.list == expected->list && now.backup == expected->backup ? UndoResult::Done
                                                                            : UndoResult::Changed;
    }
    const std::vector<RunFiles> records = LoadRunRecords(backupFd, backup);
    if (records.empty()) {
        return withoutRecord == WithoutRecord::Swap ? UndoResult::Done : UndoResult::NoRecord;
    }
    if (std::any_of(records.begin(), records.end(), [&now](const RunFiles& record) {
            return RecordHolds(record, now.list, now.backup);
        })) {
        return UndoResult::Done;
    }
    // The file the record does not know is the one that changed.
    const RunFiles& record = records.front();
    backupChanged = now.list == record.list || now.list == record.backup;
    return UndoResult::Changed;
}

} // namespace

UndoReport UndoRun(const std::string& path, const RunFiles* expected, WithoutRecord withoutRecord)
{
    const sys::Ops& os = sys::Current();
    UndoReport report;
    const auto refused = [&report](UndoResult result, int e = 0, bool concernsBackup = false) {
        report.result = result;
        report.error = e;
        report.concernsBackup = concernsBackup;
        return report;
    };
    // The list is opened through its name, as a run opens it: the kernel
    // follows its links with its protections (another user's link in a
    // sticky folder is not followed), and the backup is the one beside the
    // file it leads to. Both files are held until the swap is done: a run on
    // either is refused meanwhile, and after the swap the list's name leads
    // to the other one. The list comes first: while a run holds it, its
    // backup is not yet what the run will leave, nor under its name at every
    // moment.
    HeldFile::Result opened = HeldFile::Open(path);
    switch (opened.failure) {
    case HoldFailure::None:
        break;
    case HoldFailure::Locked:
        return refused(UndoResult::Locked);
    case HoldFailure::NotFound:
        // No list: the backup alone is not swapped with nothing.
        return refused(opened.error == EISDIR ? UndoResult::NotRegular : UndoResult::Failed,
                       opened.error);
    case HoldFailure::Unreadable:
        return refused(UndoResult::Failed, opened.error);
    }
    const HeldFile list = std::move(opened.file);
    const std::string& file = list.filePath();
    report.backup = BackupPathOf(file);
    const std::string& backup = report.backup;
    int error = 0;
    struct stat backupSt = {};
    if (os.lstat(backup.c_str(), &backupSt) != 0) {
        if (errno != ENOENT) {
            return refused(errno == ENOTDIR ? UndoResult::NoBackup : UndoResult::Failed, errno);
        }
        const UndoResult r = FinishInterruptedSwap(list, backup, error);
        if (r == UndoResult::Done) {
            return report;
        }
        return refused(r, r == UndoResult::NoBackup ? ENOENT : error, r == UndoResult::Locked);
    }
    if (!S_ISREG(backupSt.st_mode)) {
        return refused(UndoResult::NotRegular);
    }
    if (list.Is(backupSt)) {
        return refused(UndoResult::SameFile);
    }
    HeldFile held;
    if (const UndoResult r = Hold(backup, held, error); r != UndoResult::Done) {
        return refused(r, error, true);
    }
    // Looked at once more now that nobody else may change them.
    const FileIdentity listNow = IdentityOf(list.opened());
    const FileIdentity backupNow = IdentityOf(held.opened());
    bool backupChanged = false;
    if (const UndoResult r = Compare({listNow, backupNow}, expected, held.fd(), backup,
                                     withoutRecord, backupChanged);
        r != UndoResult::Done) {
        return refused(r, 0, backupChanged);
    }
    // The record goes with the list, which the swap makes the backup, before
    // the swap, so that an undo killed after it leaves the record for the
    // next. A file beside the backup is written only once the swap is done:
    // a refused swap leaves no trace. The swap goes ahead without a record;
    // the next undo then asks for --force.
    const RunFiles files{backupNow, listNow};
    const bool recorded = SaveRunRecordAttribute(list.fd(), files);
    if (const int e = Swap(file, backup)) {
        return refused(UndoResult::Failed, e);
    }
    if (!recorded) {
        SaveRunRecordFile(backup, files);
    }
    return report;
}

} // namespace lk
