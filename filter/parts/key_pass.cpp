/*
 * Forms each line's key for a run that reads the list front to back instead of holding it in
 * memory, and writes the key with its hash, line number and place through a SpillWriter. SpillKeys
 * drives a LineStream over the content and picks one of three ways to form each key. A line the
 * stream handed out whole goes through KeyRule::Comparable. A long line, of which only the start
 * is held, goes through KeyOfLongLine, which hashes the key from the file when it reaches past
 * that start. With decoded key columns, the whole line is read back and KeyRule::FormKey is used.
 * The header line is taken first by TakeHeader, which looks up named key columns before any key is
 * formed; TakeListHeader does the same for a run that needs this earlier. The first line without
 * the separator or a key column stops the pass and is recorded in SpillOutcome.
 */
#include "filter/parts/key_pass.hpp"

#include "filter/keys/casefold.hpp"
#include "filter/keys/line_key.hpp"
#include "filter/lines/line_start.hpp"
#include "filter/parts/list_stream.hpp"
#include "filter/parts/long_line.hpp"
#include "filter/parts/part_budget.hpp"
#include "filter/parts/part_dups.hpp"
#include "filter/parts/spill.hpp"
#include "filter/parts/stream_examine.hpp"

#include <cerrno>
#include <optional>
#include <string_view>

namespace lk {
namespace {

// The key of a line that LineStream handed out by its start alone, formed
// as the in-memory walk forms it from the whole line, but read from the
// content a piece at a time: into record, by its place unless the line's
// first bytes hold it, lower-cased into folded. False when a read failed.
bool KeyOfLongLine(const KeyRule& rule, const ContentFile& content, const StreamLine& line,
                   SpillRecord& record, std::string& folded, SpillOutcome& found, int& error)
{
    // The key starts as the whole line; with rule.firstColumn it shrinks to the first column's
    // end, a byte offset from the line's start.
    uint64_t length = line.length;
    if (rule.firstColumn) {
        size_t column = 0;
        if (!FirstColumnOf(content, line.start, line.length, rule.separator, column, error)) {
            return false;
        }
        // With no separator, the line's bytes are read once more only so its start can be shown as
        // UTF-8 or not in the message. Returning true, not a failure, lets SpillKeys see
        // found.separatorMissing and stop.
        if (column == kNoSeparator) {
            LineBytes bytes;
            if (!LineBytesOf(content, line.start, line.length, bytes, error)) {
                return false;
            }
            found.separatorMissing = line.index;
            found.lineStart = LineStartOf(line.bytes, bytes.utf8);
            return true;
        }
        length = column;
    }
    CaseMapping mapping = CaseMapping::Utf8;
    // When folding a list that is not UTF-8 as a whole, each line picks its own mapping. UTF-8 is
    // used only when the whole line is valid UTF-8 and has a byte above 0x7F; an all-ASCII line
    // gets Windows1252.
    if (rule.foldCase && !rule.listIsUtf8) {
        // KeyRule::MappingOf the whole line, read a piece at a time.
        LineBytes bytes;
        if (!LineBytesOf(content, line.start, line.length, bytes, error)) {
            return false;
        }
        mapping = bytes.utf8 && bytes.high ? CaseMapping::Utf8 : CaseMapping::Windows1252;
    }
    record.line = line.index;
    record.start = line.start;
    // The key lies within the held start, for example a first column ending at byte 40 of 4096
    // held bytes. It is then sliced and folded in memory, as a short line's key is.
    if (length <= line.bytes.size()) {
        std::string_view key = line.bytes.substr(0, static_cast<size_t>(length));
        if (rule.foldCase) {
            FoldCase(key, mapping, folded);
            key = folded;
        }
        record.key = key;
        record.hash = KeyHash(key);
        return true;
    }
    // Otherwise the record carries no bytes but the key's place and fold, so later comparisons
    // read it back. HashAtPlace hashes it piece by piece and gives comparedLength, the length
    // after folding.
    record.key = {};
    record.placeLength = length;
    record.fold = FoldOf(!rule.foldCase, mapping);
    return HashAtPlace(content, {line.start, length, record.fold}, record.hash,
                       record.comparedLength, error);
}

bool ReadFailure(RunReport& report, int error)
{
    // EPIPE means the file ended before its known size, so it is reported as Changed with no
    // errno; any other errno is a ReadFailed carrying it.
    return Fail(report, error == EPIPE ? RunOutcome::Changed : RunOutcome::ReadFailed,
                RunStep::Filter, error == EPIPE ? 0 : error);
}

// The header: with key columns named, they are looked up in it.
bool TakeHeader(KeyRule& rule, const ContentFile& content, const StreamLine& line,
                RunReport& report)
{
    // Without a decoded rule that needs the header, the header line is only skipped.
    if (!rule.decoded || !rule.decoded->NeedsHeader()) {
        return true;
    }
    std::string whole;
    std::string_view bytes;
    int error = 0;
    if (!WholeLineOf(content, line, whole, bytes, error)) {
        return ReadFailure(report, error);
    }
    // The names are looked up in the whole header line, which is read back when it is long; a name
    // that is not found fails the run as ColumnUnknown.
    if (!rule.decoded->TakeHeader(bytes, rule.ReadsAsUtf8(bytes), report.unknownColumn,
                                  report.headerNames)) {
        return Fail(report, RunOutcome::ColumnUnknown, RunStep::Filter);
    }
    return true;
}

// A line's key as decoded text (KeyRule::decoded), into folded. Keys as text
// are formed from the whole line, a long one too: decoding, fields and
// spellings do not go a piece at a time.
bool KeyAsText(const KeyRule& rule, const ContentFile& content, const StreamLine& line,
               std::string& folded, KeyScratch& scratch, std::string& whole, KeyStatus& status,
               SpillOutcome& found, int& error)
{
    std::string_view bytes;
    if (!WholeLineOf(content, line, whole, bytes, error)) {
        return false;
    }
    folded.clear();
    uint32_t missing = 0;
    status = rule.FormKey(bytes, folded, scratch, missing);
    // Both statuses stop the pass in the same way; missing is the key column the line lacks, and 0
    // stands for the separator.
    if (status == KeyStatus::SeparatorMissing || status == KeyStatus::ColumnMissing) {
        found.separatorMissing = line.index;
        found.missingColumn = missing;
        found.lineStart = LineStartOf(bytes, rule.ReadsAsUtf8(bytes));
    }
    return true;
}

} // namespace

bool WholeLineOf(const ContentFile& content, const StreamLine& line, std::string& whole,
                 std::string_view& bytes, int& error)
{
    // A line handed out whole is used in place, pointing into the stream's buffer until the next
    // refill; only a long line is copied into whole.
    if (line.bytes.size() == line.length) {
        bytes = line.bytes;
        return true;
    }
    whole.clear();
    if (!ReadPieces(
            content, line.start, line.length,
            [&whole](std::string_view piece) {
                whole.append(piece);
                return true;
            },
            error)) {
        return false;
    }
    bytes = whole;
    return true;
}

bool TakeListHeader(const StreamedText& text, const FilterOptions& options,
                    const PartBudget& budget, ListHeader& header, RunReport& report)
{
    // The rule is formed even without a header so the caller always has it; an empty header.line
    // then means no header was read.
    header.rule = KeyRule::Of(options, text.utf8);
    header.line.clear();
    if (!header.rule.header) {
        return true;
    }
    LineStream lines(text.fd, text.offset, text.size, text.layout.lineEnd, budget.ReadPiece(),
                     budget.LongLineFrom());
    const ContentFile content{text.fd, text.offset, budget.LongLineFrom()};
    StreamLine line{};
    // An empty list has no header line, which is a success; only a read error fails.
    if (!lines.Next(line)) {
        if (lines.error() != 0) {
            return ReadFailure(report, lines.error());
        }
        return true;
    }
    std::string whole;
    std::string_view bytes;
    int error = 0;
    if (!WholeLineOf(content, line, whole, bytes, error)) {
        return ReadFailure(report, error);
    }
    header.line.assign(bytes);
    return TakeHeader(header.rule, content, line, report);
}

// Forms every line's key as the in-memory walk does and writes it into its
// part. Stops at the first line without the separator: no later line counts.
bool SpillKeys(const StreamedText& text, const FilterOptions& options, const PartBudget& budget,
               RunObserver& observer, SpillWriter& writer, DupWriter* noKeys, SpillOutcome& found,
               RunReport& report)
{
    LineStream lines(text.fd, text.offset, text.size, text.layout.lineEnd, budget.ReadPiece(),
                     budget.LongLineFrom());
    const ContentFile content{text.fd, text.offset, budget.LongLineFrom()};
    KeyRule rule = KeyRule::Of(options, text.utf8);
    std::string folded;
    KeyScratch scratch;
    std::string whole;
    for (StreamLine line{}; lines.Next(line);) {
        if (line.index % kAskEveryLines == 0 && line.index > 0 &&
            !observer.OnPassProgress(line.index)) {
            return Fail(report, RunOutcome::Stopped, RunStep::Filter);
        }
        // Taking the header can change the rule, since named columns are looked up there, so it
        // must come before any key is formed.
        if (line.index == 0 && rule.header) {
            if (!TakeHeader(rule, content, line, report)) {
                return false;
            }
            continue; // never compared
        }
        // An empty line gets no key and is written nowhere.
        if (line.bytes.empty()) {
            continue;
        }
        if (rule.decoded) {
            KeyStatus status = KeyStatus::Key;
            int error = 0;
            if (!KeyAsText(rule, content, line, folded, scratch, whole, status, found, error)) {
                return ReadFailure(report, error);
            }
            // The first line without the separator or a key column ends the pass, and no later
            // line is written.
            if (found.separatorMissing != kNoLine) {
                break;
            }
            // A Key status is written with the hash of folded; an Empty status goes to noKeys as
            // kNoKeyLine. Any other status writes nothing.
            if (status == KeyStatus::Key &&
                !writer.Add({KeyHash(folded), line.index, line.start, folded})) {
                return Fail(report, RunOutcome::NoRoom, RunStep::Filter, writer.error());
            }
            if (status == KeyStatus::Empty && !noKeys->Add(line.index, kNoKeyLine)) {
                return Fail(report, RunOutcome::NoRoom, RunStep::Filter, noKeys->error());
            }
            continue;
        }
        // Bytes shorter than length mean the stream handed out only the line's start.
        if (line.bytes.size() < line.length) {
            SpillRecord record{};
            int error = 0;
            if (!KeyOfLongLine(rule, content, line, record, folded, found, error)) {
                return Fail(report, error == EPIPE ? RunOutcome::Changed : RunOutcome::ReadFailed,
                            RunStep::Filter, error == EPIPE ? 0 : error);
            }
            if (found.separatorMissing != kNoLine) {
                break;
            }
            if (!writer.Add(record)) {
                return Fail(report, RunOutcome::NoRoom, RunStep::Filter, writer.error());
            }
            continue;
        }
        // An empty optional means the line lacks the separator; its start for the message uses a
        // default layout.
        const std::optional<std::string_view> key = rule.Comparable(line.bytes, folded);
        if (!key) {
            found.separatorMissing = line.index;
            found.lineStart = LineStart(line.bytes, FileLayout{}, 0);
            break;
        }
        if (!writer.Add({KeyHash(*key), line.index, line.start, *key})) {
            return Fail(report, RunOutcome::NoRoom, RunStep::Filter, writer.error());
        }
    }
    // Next returns false both at the end and on a failure; error() tells them apart.
    if (lines.error() != 0) {
        return Fail(report, lines.error() == EPIPE ? RunOutcome::Changed : RunOutcome::ReadFailed,
                    RunStep::Filter, lines.error() == EPIPE ? 0 : lines.error());
    }
    // Records still buffered in the writer are written here; a failure counts as NoRoom.
    if (!writer.Flush()) {
        return Fail(report, RunOutcome::NoRoom, RunStep::Filter, writer.error());
    }
    return true;
}

} // namespace lk
