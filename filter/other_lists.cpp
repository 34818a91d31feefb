/*
 * Opens, checks and maps the other lists whose keys take lines out of the list. Open comes first
 * and only opens and checks each path; Map then maps each opened file, closes its descriptor and
 * prepares its text, appending to texts_ in the order of options.excludeLists. Every failure goes
 * through Refuse, which names the path in the report. Intact can be asked later whether a mapped
 * list was cut short.
 */
#include "filter/other_lists.hpp"

#include "filter/backup/writeback.hpp"
#include "kobaltsammlung/files.hpp"
#include "kobaltsammlung/held_file.hpp"
#include "kobaltsammlung/paths.hpp"
#include "kobaltsammlung/sys.hpp"

#include <cerrno>
#include <fcntl.h>

namespace lk {
namespace {

// Fails the report at the read step and records which other list it was; returning false lets
// callers return it directly.
bool Refuse(RunReport& report, RunOutcome outcome, const std::string& path, int error = 0)
{
    Fail(report, outcome, RunStep::Read, error);
    report.otherList = path;
    return false;
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

// Closes only a descriptor still held: Open stores it only once every check has passed, and Map
// sets -1 after closing it.
OtherLists::Held::~Held()
{
    if (fd >= 0) {
        sys::Current().close(fd);
    }
}

bool OtherLists::Open(const FilterOptions& options, const HeldFile& list, RunReport& report)
{
    // The backup is looked up once, before the loop; when none exists, no other list is refused as
    // the backup.
    struct stat backup = {};
    const bool backupThere =
        sys::Current().stat(BackupPathOf(list.filePath()).c_str(), &backup) == 0;
    for (const std::string& path : options.excludeLists) {
        // Not blocking: a pipe under the name would wait for a writer.
        const int fd = sys::Current().open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0);
        if (fd < 0) {
            const int error = errno;
            // These errors mean the name leads to no file, so the report also gets WhyNoFile's
            // reason; any other error counts as unreadable.
            if (error == ENOENT || error == ENOTDIR || error == ELOOP) {
                Refuse(report, RunOutcome::OtherMissing, path, error);
                report.missingReason = WhyNoFile(path);
                return false;
            }
            return Refuse(report, RunOutcome::OtherUnreadable, path, error);
        }
        auto held = std::make_unique<Held>();
        held->path = path;
        struct stat st = {};
        if (sys::Current().fstat(fd, &st) != 0) {
            return Refuse(report, RunOutcome::OtherUnreadable, path,
                          sys::CloseKeepingError(fd, errno));
        }
        if (!S_ISREG(st.st_mode)) {
            sys::CloseKeepingError(fd, 0);
            Refuse(report, RunOutcome::OtherNotFile, path);
            report.missingReason = WhyNoFile(path);
            return false;
        }
        // Checked on the descriptor's device and inode, as SameFile does for the backup, so
        // another name or link to the same file is still caught.
        if (list.Is(st)) {
            sys::CloseKeepingError(fd, 0);
            return Refuse(report, RunOutcome::OtherIsList, path);
        }
        if (backupThere && SameFile(st, backup)) {
            sys::CloseKeepingError(fd, 0);
            return Refuse(report, RunOutcome::OtherIsBackup, path);
        }
        // Stored only now: every refusal above closes fd itself, and ~Held must not close it a
        // second time.
        held->fd = fd;
        held_.push_back(std::move(held));
    }
    return true;
}

// Mapped after all are opened: a list that cannot be opened is told before
// one that is no text.
bool OtherLists::Map(RunReport& report, const KeepGoing& keepGoing)
{
    for (const auto& held : held_) {
        const std::string& path = held->path;
        MapResult mapped = MapOpenFile(held->fd);
        // The descriptor is closed whether or not mapping worked, and -1 keeps ~Held from closing
        // it again.
        const int error = sys::CloseKeepingError(held->fd, mapped.error.code);
        held->fd = -1;
        if (mapped.error.code != 0) {
            return Refuse(report,
                          error == ENOMEM ? RunOutcome::OutOfMemory : RunOutcome::OtherUnreadable,
                          path, error);
        }
        held->file = std::move(mapped.file);
        switch (PrepareListText(held->file.view(), held->text, keepGoing)) {
        case PrepareResult::Ready:
            break;
        case PrepareResult::NotText:
            return Refuse(report, RunOutcome::OtherNotText, path);
        case PrepareResult::Stopped:
            return Refuse(report, RunOutcome::Stopped, path);
        case PrepareResult::OutOfMemory:
            return Refuse(report, RunOutcome::OutOfMemory, path, ENOMEM);
        }
        texts_.push_back({held->text.content, held->text.layout});
    }
    return true;
}

// After Map every entry is -1, because Map closes each descriptor; only between Open and Map do
// these name open files.
std::vector<int> OtherLists::Fds() const
{
    std::vector<int> fds;
    for (const auto& held : held_) {
        fds.push_back(held->fd);
    }
    return fds;
}

std::vector<std::string> OtherLists::Names() const
{
    std::vector<std::string> names;
    for (const auto& held : held_) {
        names.push_back(held->path);
    }
    return names;
}

// A mapped list that another program truncated counts as unreadable, with EIO, naming that list.
bool OtherLists::Intact(RunReport& report) const
{
    for (const auto& held : held_) {
        if (held->file.cut()) {
            return Refuse(report, RunOutcome::OtherUnreadable, held->path, EIO);
        }
    }
    return true;
}

} // namespace lk
