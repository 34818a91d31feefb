/*
 * Filters a list too large for memory in four passes over files. Pass 1 examines the list into a
 * StreamedText, pass 2 writes each line's key, hash, index and start into one of several part
 * files, pass 3 decides one part after another with Decisions, and pass 4 reads the list again in
 * line order, writing kept lines and counting as the in-memory walk does. The TempFolder holding
 * the parts lives for the whole run, and Decisions carries the duplicate marks from pass 3 into
 * pass 4. WorkInParts tells whether a list needs this, and CheckRoom refuses a run before any
 * folder is made.
 */
#include "filter/partition_run.hpp"

#include "filter/casefold.hpp"
#include "filter/first_column.hpp"
#include "filter/line_start.hpp"
#include "filter/list_stream.hpp"
#include "filter/new_file_sink.hpp"
#include "filter/part_decision.hpp"
#include "filter/spill.hpp"
#include "filter/stream_examine.hpp"
#include "kobaltsammlung/held_file.hpp"
#include "kobaltsammlung/resources.hpp"
#include "kobaltsammlung/temp_folder.hpp"
#include "kobaltsammlung/text.hpp"

#include <algorithm>
#include <cerrno>
#include <deque>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace lk {
namespace {

// Given with each OnPassStarted so the observer can show pass n of this many.
constexpr int kPasses = 4;
// Caps PartCount whatever the size and limit.
constexpr int kMaxParts = 128;
constexpr uint64_t kAskEveryLines = 65536;
// No line has this index, so a SpillOutcome left at it never stops pass 4.
constexpr uint64_t kNoLine = ~uint64_t{0};

bool Fail(RunReport& report, RunOutcome outcome, RunStep step, int error = 0)
{
    report.outcome = outcome;
    report.failedStep = step;
    report.systemError = error;
    return false;
}

// A memory limit of 0 in the settings means the machine's usable memory.
uint64_t LimitOf(const RunSettings& settings)
{
    return settings.memoryLimit != 0 ? settings.memoryLimit : UsableMemory();
}

// The lines of a list of size bytes, as many as its first megabyte promises.
uint64_t EstimateLines(int fd, uint64_t size)
{
    std::string sample(size_t{1} << 20, '\0');
    const ssize_t n = ::pread(fd, sample.data(), sample.size(), 0);
    // An empty or unreadable start gives one line rather than dividing by an empty sample.
    if (n <= 0) {
        return 1;
    }
    sample.resize(static_cast<size_t>(n));
    const auto ends = static_cast<uint64_t>(std::count(sample.begin(), sample.end(), '\n'));
    // Scales the sample's line ends to the whole size and adds one so the estimate is never 0:
    // 10,000 ends in a full 1 MiB sample of a 100 MiB list give 10,000 × 100 + 1 = 1,000,001.
    return ends * size / sample.size() + 1;
}

// What pass 2 found besides the part files.
struct SpillOutcome
{
    uint64_t separatorMissing = kNoLine; // the first line without the separator
    std::string lineStart;               // its start, for the message
};

// Forms every line's key as the in-memory walk does and writes it into its
// part. Stops at the first line without the separator: no later line counts.
bool SpillKeys(const StreamedText& text, const FilterOptions& options, RunObserver& observer,
               SpillWriter& writer, SpillOutcome& found, RunReport& report)
{
    LineStream lines(text.fd, text.offset, text.size, text.layout.lineEnd);
    const auto separator = static_cast<char>(options.SeparatorCode);
    const CaseMapping mapping = text.utf8 ? CaseMapping::Utf8 : CaseMapping::Windows1252;
    std::string folded;
    for (StreamLine line{}; lines.Next(line);) {
        if (line.index % kAskEveryLines == 0 && line.index > 0 &&
            !observer.OnPassProgress(line.index)) {
            return Fail(report, RunOutcome::Stopped, RunStep::Filter);
        }
        // An empty line gives no key and no record; pass 4 counts it as an empty line instead.
        if (line.bytes.empty()) {
            continue;
        }
        std::string_view key = line.bytes;
        if (options.MultiColumn) {
            const size_t length = FirstColumnLength(key.data(), key.size(), separator);
            // The index is kept and the pass ends here, so the parts hold only earlier lines and
            // pass 4 stops at this one with SeparatorMissing.
            if (length == kNoSeparator) {
                found.separatorMissing = line.index;
                found.lineStart = LineStart(line.bytes, FileLayout{}, 0);
                break;
            }
            key = key.substr(0, length);
        }
        if (!options.CaseSensitive) {
            // A list that is not UTF-8 picks its case mapping line by line; folded is reused, and
            // key points into it until the next line folds.
            FoldCase(key, text.utf8 ? mapping : LineCaseMapping(line.bytes), folded);
            key = folded;
        }
        // The record holds the 64-bit hash of the formed key, the line index, its start and the
        // key itself.
        if (!writer.Add({XXH3_64bits(key.data(), key.size()), line.index, line.start, key})) {
            return Fail(report, RunOutcome::NoRoom, RunStep::Filter, writer.error());
        }
    }
    // EPIPE from the stream means the list changed under the run, reported as Changed with no
    // system error.
    if (lines.error() != 0) {
        return Fail(report, lines.error() == EPIPE ? RunOutcome::Changed : RunOutcome::ReadFailed,
                    RunStep::Filter, lines.error() == EPIPE ? 0 : lines.error());
    }
    // Buffered records must reach the part files before pass 3 reads them.
    if (!writer.Flush()) {
        return Fail(report, RunOutcome::NoRoom, RunStep::Filter, writer.error());
    }
    return true;
}

bool DecideParts(SpillWriter& writer, Decisions& decisions, RunObserver& observer,
                 RunReport& report)
{
    for (int part = 0; part < writer.parts(); ++part) {
        int error = 0;
        // The part's table is allocated inside DecidePart, so running out of memory there ends the
        // run as OutOfMemory instead of letting the exception out.
        try {
            if (!decisions.DecidePart(writer.fd(part), writer.bytes(part), writer.records(part),
                                      error)) {
                return Fail(report, RunOutcome::ReadFailed, RunStep::Filter, error);
            }
        } catch (const std::bad_alloc&) {
            return Fail(report, RunOutcome::OutOfMemory, RunStep::Filter, ENOMEM);
        }
        writer.ClosePart(part);
        // Pass 3 progress counts parts, matching the total its OnPassStarted gave.
        if (!observer.OnPassProgress(static_cast<uint64_t>(part) + 1)) {
            return Fail(report, RunOutcome::Stopped, RunStep::Filter);
        }
    }
    return true;
}

class DiscardingSink final : public LineSink
{
public:
    void Append(const char*, size_t) override {}
};

// Where the kept lines go: the new list, in the list's encoding behind its
// mark; nowhere in a dry run.
class KeptLines
{
public:
    KeptLines(NewFile* output, ListEncoding encoding)
        : output_(output),
          fileSink_(output != nullptr ? std::make_unique<NewFileSink>(*output) : nullptr)
    {
        // With no output, the lines go to the discarding sink, so a dry run takes the same path.
        LineSink& target = fileSink_ ? static_cast<LineSink&>(*fileSink_) : discard_;
        // For UTF-16 the lines pass through a Utf16Sink writing into target, its converted text
        // kept in converted_ until Release.
        if (IsUtf16(encoding)) {
            utf16_ = std::make_unique<Utf16Sink>(target, encoding, converted_);
        }
        sink_ = utf16_ ? utf16_.get() : &target;
        const std::string_view mark = ByteOrderMark(encoding);
        // The byte order mark goes straight to target, before any line and unconverted.
        target.Append(mark.data(), mark.size());
    }

    LineSink& sink() { return *sink_; }

    // The bytes handed on so far may be used again after this.
    void Release()
    {
        if (output_ != nullptr) {
            output_->Flush();
        }
        converted_.clear();
    }

private:
    NewFile* output_;
    std::unique_ptr<NewFileSink> fileSink_;
    DiscardingSink discard_;
    std::deque<std::string> converted_;
    std::unique_ptr<Utf16Sink> utf16_;
    LineSink* sink_ = nullptr;
};

// The walk's own ending, with the line it ended at.
bool EndWalk(RunReport& report, RunOutcome outcome, uint64_t line)
{
    // linesDone tells how far the walk got before it ended.
    report.linesDone = line;
    return Fail(report, outcome, RunStep::Filter);
}

// Pass 4: the lines in file order, counted and reported as the in-memory
// walk does, the kept ones written.
bool WriteKept(const StreamedText& text, Decisions& decisions, const SpillOutcome& found,
               RunObserver& observer, NewFile* output, RemovedLines* removed, RunReport& report)
{
    // Sorted once here; duplicates are met below in rising line order, so nextKept walks this list
    // front to back. It has entries only when removed lines are recorded, the only case it is
    // read.
    const std::vector<RemovedAt>& kept = decisions.KeptInLineOrder();
    size_t nextKept = 0;
    KeptLines out(output, text.encoding);
    LineStream lines(text.fd, text.offset, text.size, text.layout.lineEnd);
    // Before the stream refills its buffer, the output is flushed and converted text dropped,
    // while the line bytes handed on are still in place.
    lines.BeforeRefill([&out] { out.Release(); });
    const std::string_view lineEnd = text.layout.lineEnd == LineEnd::Lf ? "\n" : "\r\n";
    const uint64_t total = text.layout.lineCount;
    uint64_t emptyLines = 0;
    for (StreamLine line{}; lines.Next(line);) {
        const uint64_t i = line.index;
        if ((i & 31) == 0 && !observer.OnProgress({i, total, report.entries, report.duplicates})) {
            return EndWalk(report, RunOutcome::Stopped, i);
        }
        if (line.bytes.empty()) {
            // The empty piece after a last line end is no line to the user.
            if (line.start < text.size) {
                // Example: in the 2-byte list "a\n" the last piece starts at 2, not below the
                // size, so only real empty lines are counted and recorded as empty.
                ++emptyLines;
                if (removed != nullptr) {
                    removed->Add(i + 1, RemovedLines::kEmpty);
                }
            }
            continue;
        }
        // Pass 2 stopped spilling at this line, so the walk ends here too, after writing every
        // earlier kept line.
        if (i == found.separatorMissing) {
            report.lineStart = found.lineStart;
            return EndWalk(report, RunOutcome::SeparatorMissing, i);
        }
        if (decisions.Duplicate(i)) {
            if (Increment(report.duplicates) == IncrementResult::Overflow) {
                return EndWalk(report, RunOutcome::CountOverflow, i);
            }
            if (removed != nullptr) {
                // Removed lines are numbered from 1; kept supplies where this duplicate's kept
                // line starts.
                removed->Add(i + 1, kept[nextKept++].keptAt);
            }
            continue;
        }
        if (Increment(report.entries) == IncrementResult::Overflow) {
            return EndWalk(report, RunOutcome::CountOverflow, i);
        }
        // Each kept line gets the list's own line end, LF or else CRLF.
        out.sink().Append(line.bytes.data(), line.bytes.size());
        out.sink().Append(lineEnd.data(), lineEnd.size());
    }
    if (lines.error() != 0) {
        const bool cut = lines.error() == EPIPE;
        return Fail(report, cut ? RunOutcome::Changed : RunOutcome::ReadFailed, RunStep::Filter,
                    cut ? 0 : lines.error());
    }
    // Flushes what the last refill left pending.
    out.Release();
    report.linesDone = total;
    report.emptyLines = emptyLines;
    return true;
}

bool ExaminePass(const HeldFile& list, uint64_t size, const TempFolder& folder,
                 RunObserver& observer, StreamedText& text, RunReport& report)
{
    observer.OnPassStarted(1, kPasses, size);
    int error = 0;
    switch (ExamineList(
        list.fd(), size, folder, text,
        [&observer](uint64_t done) { return observer.OnPassProgress(done); }, error)) {
    case ExamineResult::Ready:
        break;
    case ExamineResult::NotText:
        return Fail(report, RunOutcome::NotText, RunStep::Read);
    case ExamineResult::Stopped:
        return Fail(report, RunOutcome::Stopped, RunStep::Read);
    case ExamineResult::ReadFailed:
        return Fail(report, RunOutcome::ReadFailed, RunStep::Read, error);
    case ExamineResult::Changed:
        return Fail(report, RunOutcome::Changed, RunStep::Read);
    case ExamineResult::WriteFailed:
        return Fail(report, RunOutcome::NoRoom, RunStep::Read, error);
    }
    report.encoding = text.encoding;
    report.totalLines = text.layout.lineCount;
    report.loneLfs = text.layout.loneLfs;
    report.firstLoneLfLine = text.layout.firstLoneLfLine;
    return true;
}

// Enough parts that one part's keys and table fit a quarter of the limit.
int PartCount(const StreamedText& text, uint64_t limit)
{
    const uint64_t spill = text.size + kRecordHeader * text.layout.lineCount;
    const uint64_t budget = std::max<uint64_t>(limit / 4, 1);
    // Example: a 4 GiB limit gives a 1 GiB budget, so 10.5 GiB of spill gives 10 + 1 = 11 parts;
    // the clamp keeps it between 1 and kMaxParts.
    return static_cast<int>(std::clamp<uint64_t>(spill / budget + 1, 1, kMaxParts));
}

bool CheckRoom(const HeldFile& list, uint64_t size, bool newList, RunReport& report)
{
    // Counted as UTF-16 only when the size is even and the file starts with FF FE or FE FF.
    const bool utf16 = size >= 2 && size % 2 == 0 && [&] {
        unsigned char mark[2] = {};
        return ::pread(list.fd(), mark, 2, 0) == 2 &&
               ((mark[0] == 0xFF && mark[1] == 0xFE) || (mark[0] == 0xFE && mark[1] == 0xFF));
    }();
    const uint64_t needed = RoomForParts(size, EstimateLines(list.fd(), size), utf16, newList);
    // Room is measured in the list's own folder, which the temp folder is created from.
    const uint64_t free = FreeRoom(FolderOf(list.filePath()));
    if (needed <= free) {
        return true;
    }
    report.roomNeeded = needed;
    report.roomFree = free;
    return Fail(report, RunOutcome::NoRoom, RunStep::Read, ENOSPC);
}

} // namespace

bool WorkInParts(int fd, uint64_t limit)
{
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0) {
        return false; // the in-memory run reports that
    }
    const auto size = static_cast<uint64_t>(st.st_size);
    if (limit == 0) {
        limit = UsableMemory();
    }
    if (limit == 0) {
        return false; // nothing known: as ever
    }
    unsigned char mark[2] = {};
    // The first two bytes must be FF and FE, in either order.
    const bool utf16 = ::pread(fd, mark, 2, 0) == 2 && (mark[0] == 0xFF || mark[0] == 0xFE) &&
                       (mark[1] == 0xFF || mark[1] == 0xFE) && mark[0] != mark[1];
    // The list's size, 16 bytes per estimated line and, for UTF-16, size/2×3 more: a 1 GiB list of
    // 10 million lines needs about 1 GiB + 160 MB.
    const uint64_t need = size + 16 * EstimateLines(fd, size) + (utf16 ? size / 2 * 3 : 0);
    return need > limit;
}

uint64_t RoomForParts(uint64_t size, uint64_t lines, bool utf16, bool newList)
{
    // For UTF-16 size/2×3 bytes are added; the parts take the list's size plus 32 bytes per line.
    const uint64_t copy = utf16 ? size / 2 * 3 : 0;
    const uint64_t parts = copy + size + 32 * lines;
    return std::max(parts, copy + (newList ? size : 0));
}

bool FilterInParts(const HeldFile& list, const FilterOptions& options, RunObserver& observer,
                   const RunSettings& settings, NewFile* output, RunReport& report)
{
    // Set first, so a report that fails later still tells a run in parts.
    report.inParts = true;
    report.folder = FullFolderOf(list.filePath()); // where the parts go, for a message
    struct stat st
    {
    };
    if (::fstat(list.fd(), &st) != 0) {
        return Fail(report, RunOutcome::ReadFailed, RunStep::Read, errno);
    }
    const auto size = static_cast<uint64_t>(st.st_size);
    // Disk room is checked before any temp folder is made.
    if (!CheckRoom(list, size, output != nullptr, report)) {
        return false;
    }
    TempFolder folder;
    if (const FileError e = folder.Create(list.filePath())) {
        return Fail(report, RunOutcome::FolderRefused, RunStep::Read, e.code);
    }
    StreamedText text;
    if (!ExaminePass(list, size, folder, observer, text, report)) {
        return false;
    }
    const uint64_t limit = LimitOf(settings);
    const int parts = PartCount(text, limit);
    SpillWriter writer(folder, parts,
                       std::clamp<size_t>(limit / 8 / parts, size_t{64} << 10, size_t{4} << 20));
    if (writer.error() != 0) {
        return Fail(report, RunOutcome::NoRoom, RunStep::Filter, writer.error());
    }
    observer.OnPassStarted(2, kPasses, text.layout.lineCount);
    SpillOutcome found;
    if (!SpillKeys(text, options, observer, writer, found, report)) {
        return false;
    }
    observer.OnPassStarted(3, kPasses, static_cast<uint64_t>(parts));
    // Kept starts are recorded only when removed lines are, since only then does pass 4 read them.
    Decisions decisions(text.layout.lineCount, settings.recordRemoved);
    if (!DecideParts(writer, decisions, observer, report)) {
        return false;
    }
    std::shared_ptr<RemovedLines> removed;
    if (settings.recordRemoved) {
        removed = std::make_shared<RemovedLines>();
        // Reserved before pass 4, so lack of memory ends the run before any line is written.
        if (!removed->Reserve(text.layout.lineCount, text.layout.lineEnd)) {
            return Fail(report, RunOutcome::OutOfMemory, RunStep::Filter, ENOMEM);
        }
    }
    observer.OnPassStarted(4, kPasses, text.layout.lineCount);
    observer.OnWalkStarted(text.layout.lineCount);
    if (!WriteKept(text, decisions, found, observer, output, removed.get(), report)) {
        return false;
    }
    // The removed lines reach the report only after the whole walk succeeded.
    report.removed = std::move(removed);
    return true;
}

} // namespace lk
