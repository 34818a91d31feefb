#include "filter/walk/read_list.hpp"

#include <cerrno>
#include <utility>

namespace lk {

bool HoldList(const std::string& path, HeldFile& list, RunReport& report)
{
    if (!FileExists(path)) {
        Fail(report, RunOutcome::FileMissing, RunStep::Read, ENOENT);
        report.missingReason = WhyNoFile(path);
        return false;
    }
    HeldFile::Result held = HeldFile::Open(path);
    switch (held.failure) {
    case HoldFailure::None:
        break;
    case HoldFailure::NotFound:
        Fail(report, RunOutcome::FileMissing, RunStep::Read, held.error);
        report.missingReason = WhyNoFile(path);
        return false;
    case HoldFailure::Locked:
        return Fail(report, RunOutcome::Locked, RunStep::Read, held.error);
    case HoldFailure::Unreadable:
        return Fail(report, RunOutcome::ReadFailed, RunStep::Read, held.error);
    }
    list = std::move(held.file);
    report.filePath = list.filePath();
    return true;
}

bool ReadHeldList(const HeldFile& list, MappedFile& file, ListText& text,
                  const KeepGoing& keepGoing, RunReport& report)
{
    MapResult mapped = MapOpenFile(list.fd());
    if (mapped.error) {
        const int error = mapped.error.code;
        return Fail(report, error == ENOMEM ? RunOutcome::OutOfMemory : RunOutcome::ReadFailed,
                    RunStep::Read, error);
    }
    file = std::move(mapped.file);
    // A byte-order mark is no part of any line; a UTF-16 list is read as its
    // UTF-8 equivalent.
    const PrepareResult prepared = PrepareListText(file.view(), text, keepGoing);
    if (file.cut()) {
        // Cut short by another program while it was read: what was read is
        // not the list (its lost end reads as NUL bytes).
        return Fail(report, RunOutcome::Changed, RunStep::Read);
    }
    switch (prepared) {
    case PrepareResult::Ready:
        break;
    case PrepareResult::NotText:
        return Fail(report, RunOutcome::NotText, RunStep::Read);
    case PrepareResult::Stopped:
        return Fail(report, RunOutcome::Stopped, RunStep::Read);
    case PrepareResult::OutOfMemory:
        return Fail(report, RunOutcome::OutOfMemory, RunStep::Read, ENOMEM);
    }
    report.encoding = text.encoding;
    report.totalLines = text.layout.lineCount;
    return true;
}

} // namespace lk
