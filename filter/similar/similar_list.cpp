/*
 * Searches one list file for similar lines and writes the groups it finds. SearchSimilar holds and
 * reads the file, refuses it when the estimated memory need exceeds the limit, runs
 * FindSimilarLines and copies its result into the RunReport. WriteSimilarGroups then reads each
 * group's lines from the ListText that SearchSimilar kept in its SimilarList, so that list must
 * outlive the write.
 */
#include "filter/similar/similar_list.hpp"

#include "filter/removed/line_index.hpp"
#include "filter/walk/read_list.hpp"
#include "kobaltsammlung/resources.hpp"

#include <cerrno>
#include <deque>
#include <memory>

namespace lk {
namespace {

// Every result except Found maps to the run outcome of the same name, and Found maps to Written;
// OutOfMemory and any unnamed value fall through to OutOfMemory.
RunOutcome OutcomeOf(SimilarResult result)
{
    switch (result) {
    case SimilarResult::Found:
        return RunOutcome::Written;
    case SimilarResult::SeparatorMissing:
        return RunOutcome::SeparatorMissing;
    case SimilarResult::ColumnMissing:
        return RunOutcome::ColumnMissing;
    case SimilarResult::ColumnUnknown:
        return RunOutcome::ColumnUnknown;
    case SimilarResult::Stopped:
        return RunOutcome::Stopped;
    case SimilarResult::OutOfMemory:
        break;
    }
    return RunOutcome::OutOfMemory;
}

// Texts made while the file is written: the sink may take its pieces by
// reference until it is finished.
class TextStore
{
public:
    // A deque's push_back never moves the strings already stored, so each view returned stays
    // valid while the store lives; a vector could move them as it grows.
    std::string_view Add(std::string text)
    {
        texts_.push_back(std::move(text));
        return texts_.back();
    }

private:
    std::deque<std::string> texts_;
};

} // namespace

std::string_view SimilarMethodName(SimilarMethod method)
{
    switch (method) {
    case SimilarMethod::Words:
        return "Wörter";
    case SimilarMethod::Sound:
        return "Klang";
    case SimilarMethod::Typo:
        break;
    }
    // Typo, and any value not named above, falls through to this name.
    return "Tippfehler";
}

uint64_t MemoryForSimilar(uint64_t size, uint64_t lines)
{
    // Twice the content for the list and its words, plus 160 bytes a line; for example 1,000,000
    // bytes in 10,000 lines need 2,000,000 + 1,600,000 = 3,600,000 bytes.
    return 2 * size + 160 * lines;
}

std::unique_ptr<SimilarList> SearchSimilar(const std::string& path, const FilterOptions& options,
                                           uint64_t memoryLimit, SimilarObserver& observer)
{
    auto list = std::make_unique<SimilarList>();
    RunReport& report = list->report;
    report.options = options;
    report.filePath = path;
    HeldFile held;
    if (!HoldList(path, held, report) ||
        !ReadHeldList(
            held, list->file, list->text, [&observer] { return observer.OnPreparing(); }, report)) {
        return list;
    }
    list->searched = IdentityOf(held.opened());
    const ListText& text = list->text;
    // Pairs of lines are found through tables held in memory: a list that
    // does not fit is refused before the search begins, with the size that
    // would fit, rather than left to the system's swapping.
    const uint64_t size = list->file.view().size();
    // The difference between the mapped file's size and its content's size is added to the
    // estimate.
    const uint64_t need =
        MemoryForSimilar(text.content.size(), text.layout.lineCount) + (size - text.content.size());
    const uint64_t limit = memoryLimit != 0 ? memoryLimit : UsableMemory();
    if (limit != 0 && need > limit) {
        list->tooLarge = true;
        // The file size is scaled by limit over need; for example size 100 MB, need 400 MB and
        // limit 200 MB give canTake 50 MB.
        list->canTake = static_cast<uint64_t>(
            static_cast<double>(size) * (static_cast<double>(limit) / static_cast<double>(need)));
        Fail(report, RunOutcome::OutOfMemory, RunStep::Read, ENOMEM);
        return list;
    }
    list->found = FindSimilarLines(text.content, text.layout, options, observer);
    // If the mapped file reports cut after the search, the groups are not trusted to match the
    // file, and the run fails as Changed.
    if (list->file.cut()) {
        Fail(report, RunOutcome::Changed, RunStep::Filter);
        return list;
    }
    const SimilarFound& found = list->found;
    if (found.result != SimilarResult::Found) {
        report.linesDone = found.stoppedAtLine;
        if (found.result == SimilarResult::SeparatorMissing ||
            found.result == SimilarResult::ColumnMissing) {
            LineIndex index(text.content, text.layout.lineEnd);
            // stoppedAtLine counts the lines read before the failure, so the failing line is the
            // next one; only its first 40 bytes go into the report.
            report.lineStart = std::string(index.Line(found.stoppedAtLine + 1).substr(0, 40));
        }
        report.missingColumn = found.missingColumn;
        report.unknownColumn = found.unknownColumn;
        report.headerNames = found.headerNames;
        Fail(report, OutcomeOf(found.result), RunStep::Filter,
             found.result == SimilarResult::OutOfMemory ? ENOMEM : 0);
        return list;
    }
    // On success every line of the layout counts as done.
    report.linesDone = text.layout.lineCount;
    return list;
}

FileError WriteSimilarGroups(const ListText& text, bool listIsUtf8,
                             const std::vector<SimilarGroup>& groups, LineSink& out,
                             const std::function<FileError()>& finish)
{
    const LineEnd lineEnd = text.layout.lineEnd;
    const std::string_view end = LineEndBytes(lineEnd);
    const std::string_view mark = ByteOrderMark(text.encoding);
    // The mark goes straight to out, before the UTF-16 sink exists, so it is written as is and not
    // converted.
    out.Append(mark.data(), mark.size());
    std::deque<std::string> converted;
    Utf16Sink utf16(out, text.encoding, converted);
    // For UTF-16 lists every later piece passes through utf16, which uses converted; both stay
    // alive until finish returns.
    LineSink& sink = IsUtf16(text.encoding) ? static_cast<LineSink&>(utf16) : out;
    // An 8-bit list that is not UTF-8 reads its own words as Windows-1252.
    const bool ansi = text.encoding == ListEncoding::Bytes && !listIsUtf8;
    TextStore texts;
    sink.Append(kSimilarHeader.data(), kSimilarHeader.size());
    sink.Append(end.data(), end.size());
    const LineIndex index(text.content, lineEnd);
    for (size_t g = 0; g < groups.size(); ++g) {
        for (const SimilarLine& line : groups[g].lines) {
            std::string name(SimilarMethodName(line.method));
            if (ansi && line.method == SimilarMethod::Words) {
                name = "W\xF6rter";
            }
            const std::string_view prefix = texts.Add(std::to_string(g + 1) + ";" +
                                                      std::to_string(line.line) + ";" + name + ";");
            sink.Append(prefix.data(), prefix.size());
            const std::string_view bytes = index.Line(line.line);
            // A line number past the index's count means the text has changed; the prefix has
            // already been appended when ESTALE is returned.
            if (line.line > index.lineCount()) {
                return {ESTALE};
            }
            sink.Append(bytes.data(), bytes.size());
            sink.Append(end.data(), end.size());
        }
    }
    // finish runs while texts, converted and utf16 still exist, so the sink's references to them
    // stay valid.
    return finish();
}

} // namespace lk
