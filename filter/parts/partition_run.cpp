#include "filter/parts/partition_run.hpp"

#include "filter/backup/new_file_sink.hpp"
#include "filter/keys/line_key.hpp"
#include "filter/lines/line_start.hpp"
#include "filter/parts/key_pass.hpp"
#include "filter/parts/list_stream.hpp"
#include "filter/parts/long_line.hpp"
#include "filter/parts/part_budget.hpp"
#include "filter/parts/part_counts.hpp"
#include "filter/parts/part_decision.hpp"
#include "filter/parts/part_dups.hpp"
#include "filter/parts/spill.hpp"
#include "filter/parts/stream_examine.hpp"
#include "kobaltsammlung/held_file.hpp"
#include "kobaltsammlung/resources.hpp"
#include "kobaltsammlung/sys.hpp"
#include "kobaltsammlung/temp_folder.hpp"
#include "kobaltsammlung/text.hpp"

#include <algorithm>
#include <cerrno>
#include <deque>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace lk {
namespace {

constexpr int kPasses = 4;

uint64_t LimitOf(const RunSettings& settings)
{
    return settings.memoryLimit != 0 ? settings.memoryLimit : UsableMemory();
}

// The parts' files of duplicates, closed with it unless handed on.
class DupFiles
{
public:
    DupFiles() = default;
    ~DupFiles()
    {
        for (const DupFile& file : files_) {
            sys::Current().close(file.fd);
        }
    }
    DupFiles(const DupFiles&) = delete;
    DupFiles& operator=(const DupFiles&) = delete;

    void Add(const DupFile& file) { files_.push_back(file); }
    // The files, for a DupMerge, which closes them.
    std::vector<DupFile> Take() { return std::exchange(files_, {}); }

private:
    std::vector<DupFile> files_;
};

bool DecideParts(SpillWriter& writer, const PartRule& rule, const PartBudget& budget,
                 const TempFolder& folder, const ContentFile& content, DupFiles& dups,
                 RunObserver& observer, RunReport& report)
{
    for (int part = 0; part < writer.parts(); ++part) {
        int error = 0;
        DupFile decided;
        DecideResult result = DecideResult::Done;
        try {
            result = DecidePart({writer.fd(part), writer.bytes(part), writer.records(part)}, 0,
                                rule, budget, folder, content, decided, error);
        } catch (const std::bad_alloc&) {
            return Fail(report, RunOutcome::OutOfMemory, RunStep::Filter, ENOMEM);
        }
        if (result == DecideResult::ReadFailed) {
            return Fail(report, RunOutcome::ReadFailed, RunStep::Filter, error);
        }
        if (result == DecideResult::WriteFailed) {
            return Fail(report, RunOutcome::NoRoom, RunStep::Filter, error);
        }
        dups.Add(decided);
        writer.ClosePart(part);
        if (!observer.OnPassProgress(static_cast<uint64_t>(part) + 1)) {
            return Fail(report, RunOutcome::Stopped, RunStep::Filter);
        }
    }
    return true;
}

// Where the kept lines go: the new list, in the list's encoding behind its
// mark; nowhere in a dry run.
class KeptLines
{
public:
    KeptLines(NewFile* output, ListEncoding encoding)
        : output_(output),
          fileSink_(output != nullptr ? std::make_unique<NewFileSink>(*output) : nullptr)
    {
        LineSink& target = fileSink_ ? static_cast<LineSink&>(*fileSink_) : discard_;
        if (IsUtf16(encoding)) {
            utf16_ = std::make_unique<Utf16Sink>(target, encoding, converted_);
        }
        sink_ = utf16_ ? utf16_.get() : &target;
        const std::string_view mark = ByteOrderMark(encoding);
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
    report.linesDone = line;
    return Fail(report, outcome, RunStep::Filter);
}

// With RunSettings::recordRemoved: the removed lines as the in-memory walk
// records them, written to a file of the run's folder as they come and
// mapped from there at the end, so that they take no memory of the run.
class RemovedRecord
{
public:
    RemovedRecord(const TempFolder& folder, size_t bufferBytes)
        : writer_(folder.NewFile(), bufferBytes)
    {
    }

    bool Add(uint64_t line, uint64_t keptAt) { return writer_.Add(line, keptAt); }
    int error() const { return writer_.error(); }

    // The lines, mapped; nullptr with error set when that fails.
    std::shared_ptr<RemovedLines> Finish(LineEnd lineEnd, int& error)
    {
        DupFile file;
        if (!writer_.Finish(file)) {
            error = writer_.error();
            return nullptr;
        }
        auto removed = std::make_shared<RemovedLines>();
        const bool mapped = removed->MapFile(file.fd, static_cast<size_t>(file.count), lineEnd);
        error = mapped ? 0 : errno;
        sys::Current().close(file.fd);
        return mapped ? removed : nullptr;
    }

private:
    DupWriter writer_;
};

// Whether a line is blanks only, with blanks ignored: an empty line then.
bool IsBlankLine(const KeyRule& rule, const ContentFile& content, const StreamLine& line,
                 KeyScratch& scratch, std::string& whole, bool& blank, int& error)
{
    blank = false;
    if (!rule.decoded->IgnoresBlanks()) {
        return true;
    }
    // A long line that starts with a letter is no blank one: no need to read it all.
    const auto first = static_cast<unsigned char>(line.bytes[0]);
    if (first < 0x80 && first != ' ' && first != '\t') {
        return true;
    }
    std::string_view bytes;
    if (!WholeLineOf(content, line, whole, bytes, error)) {
        return false;
    }
    blank = rule.decoded->IsBlankLine(bytes, rule.ReadsAsUtf8(bytes), scratch);
    return true;
}

// Pass 4: the lines in file order, counted and reported as the in-memory
// walk does, the kept ones written.
bool WriteKept(const StreamedText& text, DupMerge& dups, const SpillOutcome& found,
               const PartBudget& budget, RunObserver& observer, NewFile* output,
               RemovedRecord* removed, RunReport& report)
{
    Dup nextDup{};
    if (!dups.Next(nextDup)) {
        nextDup.line = kNoLine;
    }
    KeptLines out(output, text.encoding);
    LineStream lines(text.fd, text.offset, text.size, text.layout.lineEnd, budget.ReadPiece(),
                     budget.LongLineFrom());
    const ContentFile content{text.fd, text.offset, budget.LongLineFrom()};
    lines.BeforeRefill([&out] { out.Release(); });
    const std::string_view lineEnd = LineEndBytes(text.layout.lineEnd);
    const uint64_t total = text.layout.lineCount;
    uint64_t emptyLines = 0;
    const KeyRule rule = KeyRule::Of(report.options, text.utf8);
    KeyScratch scratch;
    std::string whole;
    for (StreamLine line{}; lines.Next(line);) {
        const uint64_t i = line.index;
        if ((i & 31) == 0 && !observer.OnProgress({i, total, report.entries, report.duplicates})) {
            return EndWalk(report, RunOutcome::Stopped, i);
        }
        const bool header = i == 0 && rule.header && text.size > 0;
        bool blank = false;
        if (!header && !line.bytes.empty() && rule.decoded && i != found.separatorMissing) {
            int error = 0;
            if (!IsBlankLine(rule, content, line, scratch, whole, blank, error)) {
                return Fail(report, error == EPIPE ? RunOutcome::Changed : RunOutcome::ReadFailed,
                            RunStep::Filter, error == EPIPE ? 0 : error);
            }
        }
        if ((line.bytes.empty() && !header) || blank) {
            // The empty piece after a last line end is no line to the user.
            if (blank || line.start < text.size) {
                ++emptyLines;
                if (removed != nullptr && !removed->Add(i + 1, RemovedLines::kEmpty)) {
                    return Fail(report, RunOutcome::NoRoom, RunStep::Filter, removed->error());
                }
            }
            continue;
        }
        if (i == found.separatorMissing) {
            report.lineStart = found.lineStart;
            report.missingColumn = found.missingColumn;
            return EndWalk(report,
                           found.missingColumn != 0 ? RunOutcome::ColumnMissing
                                                    : RunOutcome::SeparatorMissing,
                           i);
        }
        if (dups.error() != 0) {
            return Fail(report, RunOutcome::ReadFailed, RunStep::Filter, dups.error());
        }
        const bool noKey = i == nextDup.line && nextDup.keptAt == kNoKeyLine;
        if (noKey) {
            ++report.noKeyLines; // no entry: it stays, counted apart
            if (!dups.Next(nextDup)) {
                nextDup.line = kNoLine;
            }
        } else if (i == nextDup.line) {
            int32_t& count =
                RemovedLines::IsFound(nextDup.keptAt) ? report.found : report.duplicates;
            if (Increment(count) == IncrementResult::Overflow) {
                return EndWalk(report, RunOutcome::CountOverflow, i);
            }
            if (removed != nullptr && !removed->Add(i + 1, nextDup.keptAt)) {
                return Fail(report, RunOutcome::NoRoom, RunStep::Filter, removed->error());
            }
            if (!dups.Next(nextDup)) {
                nextDup.line = kNoLine;
            }
            continue;
        }
        if (!header && !noKey && Increment(report.entries) == IncrementResult::Overflow) {
            return EndWalk(report, RunOutcome::CountOverflow, i);
        }
        if (line.bytes.size() < line.length) {
            // A long line goes out a piece at a time, read again.
            int error = 0;
            if (!ReadPieces(
                    content, line.start, line.length,
                    [&out](std::string_view piece) {
                        out.sink().Append(piece.data(), piece.size());
                        out.Release();
                        return true;
                    },
                    error)) {
                return Fail(report, error == EPIPE ? RunOutcome::Changed : RunOutcome::ReadFailed,
                            RunStep::Filter, error == EPIPE ? 0 : error);
            }
        } else {
            out.sink().Append(line.bytes.data(), line.bytes.size());
        }
        out.sink().Append(lineEnd.data(), lineEnd.size());
    }
    if (dups.error() != 0) {
        return Fail(report, RunOutcome::ReadFailed, RunStep::Filter, dups.error());
    }
    if (lines.error() != 0) {
        const bool cut = lines.error() == EPIPE;
        return Fail(report, cut ? RunOutcome::Changed : RunOutcome::ReadFailed, RunStep::Filter,
                    cut ? 0 : lines.error());
    }
    out.Release();
    report.linesDone = total;
    report.emptyLines = emptyLines;
    return true;
}

bool ExaminePass(const HeldFile& list, uint64_t size, const TempFolder& folder,
                 const PartBudget& budget, RunObserver& observer, StreamedText& text,
                 RunReport& report)
{
    observer.OnPassStarted(1, kPasses, size);
    int error = 0;
    switch (ExamineList(
        list.fd(), size, folder, text,
        [&observer](uint64_t done) { return observer.OnPassProgress(done); }, error,
        budget.ReadPiece())) {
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

// The room for the parts in folder, where they go.
bool CheckRoom(const HeldFile& list, uint64_t size, bool newList, const RunSettings& settings,
               const std::vector<OtherFile>& others, const std::string& folder, RunReport& report)
{
    const bool utf16 = IsUtf16(MarkOfFile(list.fd(), size));
    uint64_t needed = RoomForParts(size, EstimateLines(list.fd(), size), utf16, newList,
                                   settings.recordRemoved, settings.countKeys);
    // An other list's keys lie in the part files beside the list's, its
    // UTF-8 copy when it is UTF-16 beside them.
    for (const OtherFile& other : others) {
        struct stat st = {};
        if (sys::Current().fstat(other.fd, &st) == 0) {
            const auto otherSize = static_cast<uint64_t>(st.st_size);
            needed += RoomForParts(otherSize, EstimateLines(other.fd, otherSize),
                                   IsUtf16(MarkOfFile(other.fd, otherSize)), false);
        }
    }
    const uint64_t free = FreeRoom(folder);
    if (needed <= free) {
        return true;
    }
    report.roomNeeded = needed;
    report.roomFree = free;
    return Fail(report, RunOutcome::NoRoom, RunStep::Read, ENOSPC);
}

// The repeated keys the parts counted, into the report in the order they are
// shown.
bool TakeCounts(CountFile& file, RunReport& report)
{
    auto counts = std::make_shared<std::vector<KeyCount>>();
    try {
        if (!file.ReadAll(*counts)) {
            return Fail(report, RunOutcome::ReadFailed, RunStep::Filter, file.error());
        }
        SortByFrequency(*counts);
    } catch (const std::bad_alloc&) {
        return Fail(report, RunOutcome::OutOfMemory, RunStep::Filter, ENOMEM);
    }
    report.counts = std::move(counts);
    return true;
}

} // namespace

bool FilterInParts(const HeldFile& list, const FilterOptions& options, RunObserver& observer,
                   const RunSettings& settings, NewFile* output, RunReport& report,
                   const std::vector<OtherFile>& others)
{
    report.inParts = true;
    // A dry run writes nothing beside the list, which may lie in a folder
    // that takes nothing: its parts go to the user's temporary folder.
    const bool dryRun = output == nullptr;
    report.folder = dryRun ? TempRoot() : FullFolderOf(list.filePath()); // for a message
    struct stat st = {};
    if (sys::Current().fstat(list.fd(), &st) != 0) {
        return Fail(report, RunOutcome::ReadFailed, RunStep::Read, errno);
    }
    const auto size = static_cast<uint64_t>(st.st_size);
    if (!CheckRoom(list, size, !dryRun, settings, others, report.folder, report)) {
        return false;
    }
    TempFolder folder;
    if (const FileError e = dryRun ? folder.CreateInTempRoot() : folder.Create(list.filePath())) {
        return Fail(report, RunOutcome::FolderRefused, RunStep::Read, e.code);
    }
    const PartBudget budget(LimitOf(settings));
    if (output != nullptr) {
        output->SetDirectBlock(budget.WriteBlock());
    }
    // The other lists are examined before the list, as a run in memory
    // takes them before it reads the list.
    OtherTexts otherTexts;
    if (!ExamineOthers(others, folder, budget, observer, otherTexts, report)) {
        return false;
    }
    StreamedText text;
    if (!ExaminePass(list, size, folder, budget, observer, text, report)) {
        return false;
    }
    uint64_t spilled = text.size + kRecordHeader * text.layout.lineCount;
    for (const auto& other : otherTexts) {
        spilled += other->size + kRecordHeader * other->layout.lineCount;
    }
    const int parts = budget.PartCount(spilled);
    DupFiles dups;
    SpillOutcome found;
    // The lines whose key fields are all empty: only with key columns.
    std::unique_ptr<DupWriter> noKeys;
    if (!options.keyColumns.empty()) {
        noKeys = std::make_unique<DupWriter>(folder.NewFile(), budget.CountBuffer());
        if (noKeys->error() != 0) {
            return Fail(report, RunOutcome::NoRoom, RunStep::Filter, noKeys->error());
        }
    }
    std::unique_ptr<CountFile> counts;
    {
        SpillWriter writer(folder, parts, budget.SpillBuffer(parts));
        if (writer.error() != 0) {
            return Fail(report, RunOutcome::NoRoom, RunStep::Filter, writer.error());
        }
        // Their keys first: a part's decision meets them before the list's.
        // As in memory, a column the list's own header lacks is told first.
        ListHeader listHeader;
        if (!others.empty() && !TakeListHeader(text, options, budget, listHeader, report)) {
            return false;
        }
        if (!SpillOtherKeys(others, otherTexts, options, listHeader, budget, observer, writer,
                            report)) {
            return false;
        }
        observer.OnPassStarted(2, kPasses, text.layout.lineCount);
        if (!SpillKeys(text, options, budget, observer, writer, noKeys.get(), found, report)) {
            return false;
        }
        if (noKeys) {
            DupFile file;
            if (!noKeys->Finish(file)) {
                return Fail(report, RunOutcome::NoRoom, RunStep::Filter, noKeys->error());
            }
            dups.Add(file);
            noKeys.reset();
        }
        // A run that stops at a line without its key column writes nothing;
        // up to that line it counts as the walk in memory does before it
        // decides which line of a key stays: the first.
        const bool stops = found.separatorMissing != kNoLine;
        if (settings.countKeys && !stops) {
            counts = std::make_unique<CountFile>(folder.NewFile(), budget.CountBuffer());
            if (counts->error() != 0) {
                return Fail(report, RunOutcome::NoRoom, RunStep::Filter, counts->error());
            }
        }
        const PartRule rule{stops ? KeepRule::First : options.keep, counts.get(), !others.empty()};
        observer.OnPassStarted(3, kPasses, static_cast<uint64_t>(parts));
        const ContentFile content{text.fd, text.offset, budget.LongLineFrom()};
        if (!DecideParts(writer, rule, budget, folder, content, dups, observer, report)) {
            return false;
        }
    }
    std::unique_ptr<RemovedRecord> removed;
    if (settings.recordRemoved) {
        removed = std::make_unique<RemovedRecord>(folder, budget.PartRead());
        if (removed->error() != 0) {
            return Fail(report, RunOutcome::NoRoom, RunStep::Filter, removed->error());
        }
    }
    observer.OnPassStarted(4, kPasses, text.layout.lineCount);
    observer.OnWalkStarted(text.layout.lineCount);
    std::vector<DupFile> merging = dups.Take();
    DupMerge merged(merging, budget.MergeBuffer(static_cast<int>(merging.size())));
    if (!WriteKept(text, merged, found, budget, observer, output, removed.get(), report)) {
        return false;
    }
    if (removed) {
        int error = 0;
        std::shared_ptr<RemovedLines> lines = removed->Finish(text.layout.lineEnd, error);
        if (!lines) {
            return Fail(report, RunOutcome::NoRoom, RunStep::Filter, error);
        }
        if (!others.empty()) {
            std::vector<std::string> names;
            for (const OtherFile& other : others) {
                names.push_back(other.name);
            }
            lines->SetOtherLists(std::move(names));
        }
        report.removed = std::move(lines);
    }
    return !counts || TakeCounts(*counts, report);
}

} // namespace lk
