/*
 * Turns run and undo reports into the German texts the window and the command line show, by
 * filling the placeholders of the templates in messages.hpp. ReportMessage switches on a run's
 * outcome. A finished run gets its counts plus optional sentences on other lists, key-less lines,
 * empty lines, lone LFs and the backup. A failure gets a Critical message naming the list, the
 * other list, the column or the system's reason. UndoMessage does the same for undo results, and
 * ReplaceBackupQuestion builds the question asked before an older backup is replaced, with both
 * dates in local time.
 */
#include "filter/messages.hpp"

#include "filter/backup/writeback.hpp"
#include "filter/keys/key_columns.hpp"
#include "filter/separators.hpp"
#include "kobaltsammlung/files.hpp"
#include "kobaltsammlung/paths.hpp"
#include "kobaltsammlung/text.hpp"

#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace lk {

// Values left out default to empty views, so unused placeholders are filled with nothing.
std::string MessageText(std::string_view templateText, std::string_view value1,
                        std::string_view value2, std::string_view value3)
{
    return FillPlaceholders(templateText, value1, value2, value3);
}

std::optional<std::string> LoneLfNote(const RunReport& report)
{
    // Only runs that walked the whole list report lone LFs. Previews and failures get no note.
    const bool walked =
        report.outcome == RunOutcome::Written || report.outcome == RunOutcome::Unchanged;
    if (!walked || report.loneLfs == 0) {
        return std::nullopt;
    }
    return MessageText(messages::kLoneLf, std::to_string(report.loneLfs),
                       std::to_string(report.firstLoneLfLine));
}

std::optional<std::string> EmptyLinesNote(const RunReport& report)
{
    // Only a written run dropped lines, and exactly one empty line takes the singular sentence.
    if (report.outcome != RunOutcome::Written || report.emptyLines == 0) {
        return std::nullopt;
    }
    return MessageText(report.emptyLines == 1 ? messages::kEmptyLineDropped
                                              : messages::kEmptyLinesDropped,
                       std::to_string(report.emptyLines));
}

namespace {

// The sentence after the counts of a run with other lists: how many lines
// stood there; nothing without other lists.
std::string FoundSentence(const RunReport& report, bool previewed)
{
    if (report.options.excludeLists.empty()) {
        return {};
    }
    using namespace messages;
    const bool one = report.found == 1;
    const std::string_view sentence =
        previewed ? (one ? kFoundInOthersPreviewedOne : kFoundInOthersPreviewed)
                  : (one ? kFoundInOthersOne : kFoundInOthers);
    // The leading space lets the sentence be appended straight after the counts text.
    return " " + MessageText(sentence, std::to_string(report.found));
}

// The sentence after the counts of a run with key columns whose fields
// were all empty on some lines: how many stayed; nothing for none.
std::string NoKeySentence(const RunReport& report, bool previewed)
{
    if (report.noKeyLines == 0) {
        return {};
    }
    using namespace messages;
    // One line takes the singular wording. The key columns are named as the user gave them,
    // through KeyColumnsText.
    const bool one = report.noKeyLines == 1;
    const std::string_view sentence = previewed
                                          ? (one ? kNoKeyKeptPreviewedOne : kNoKeyKeptPreviewed)
                                          : (one ? kNoKeyKeptOne : kNoKeyKept);
    return " " + MessageText(sentence, std::to_string(report.noKeyLines),
                             KeyColumnsText(report.options.keyColumns));
}

// Where the list lies as it was before the run: in its backup, which is named
// as the list is, or in full where links led to the list in another place.
std::string OriginalNote(const RunReport& report, const std::string& path)
{
    // With path "liste.txt" and filePath empty or equal, the backup's base name is shown. With
    // filePath different from path, the backup of filePath is shown as a full path.
    const bool elsewhere = !report.filePath.empty() && report.filePath != path;
    const std::string backup = BackupPathOf(elsewhere ? report.filePath : path);
    return MessageText(messages::kOriginalIn,
                       elsewhere ? std::string_view(backup) : BaseName(backup));
}

// A line of an other list without its key: %1 what it lacks, %2 the line,
// %3 its start, %4 the other list.
std::string OtherLineMessage(std::string_view templateText, std::string_view lacking,
                             const RunReport& report)
{
    TemplateArgs args;
    args[0] = lacking;
    args[1] = std::to_string(report.linesDone + 1);
    args[2] = report.lineStart;
    args[3] = report.otherList;
    return FillPlaceholders(templateText, args);
}

// The counts of a finished run: duplicates found, or the lines a person chose.
std::string CountsText(const RunReport& report, const std::string& path, bool previewed)
{
    using namespace messages;
    // A duplicate run reads path, entries and duplicates as %1 to %3, then may add the other-lists
    // and no-key sentences.
    if (!report.chosen) {
        return MessageText(previewed ? kPreviewed : kDone, path, std::to_string(report.entries),
                           std::to_string(report.duplicates)) +
               FoundSentence(report, previewed) + NoKeySentence(report, previewed);
    }
    const bool one = report.duplicates == 1;
    const std::string_view text = previewed ? (one ? kChosenPreviewedOne : kChosenPreviewed)
                                            : (one ? kChosenDoneOne : kChosenDone);
    // For chosen lines, duplicates holds the lines removed (%2) and entries the lines kept (%3),
    // the order the kChosen templates expect.
    return MessageText(text, path, std::to_string(report.duplicates),
                       std::to_string(report.entries));
}

// Local date and time for a message: "13.12.2026" and "06:15".
std::pair<std::string, std::string> DateAndTime(std::time_t when)
{
    std::tm local{};
    ::localtime_r(&when, &local);
    char date[32];
    char time[16];
    // Day, month and four-digit year with dots take ten characters, well inside the buffer.
    std::strftime(date, sizeof date, "%d.%m.%Y", &local);
    std::strftime(time, sizeof time, "%H:%M", &local);
    return {date, time};
}

} // namespace

std::optional<Message> ReportMessage(const RunReport& report, const std::string& path,
                                     NoteSpot noteSpot)
{
    using namespace messages;
    const auto critical = [](std::string text) {
        return Message{std::move(text), MessageIcon::Critical};
    };
    switch (report.outcome) {
    case RunOutcome::Written: {
        std::string text = CountsText(report, path, false);
        // In the window, the empty-lines sentence and the backup's place share one paragraph after
        // a blank line, and the lone-LF note gets its own paragraph. With NoteSpot::Apart none of
        // these are added.
        if (noteSpot == NoteSpot::InMessage) {
            const std::optional<std::string> empty = EmptyLinesNote(report);
            text += "\n\n" + (empty ? *empty + " " : std::string()) + OriginalNote(report, path);
            if (const std::optional<std::string> note = LoneLfNote(report)) {
                text += "\n\n" + *note;
            }
        }
        return Message{std::move(text), MessageIcon::Information};
    }
    case RunOutcome::Unchanged:
        // An unchanged run adds the no-key sentence but not the other-lists one.
        return Message{MessageText(kUnchanged, path, std::to_string(report.entries)) +
                           NoKeySentence(report, false),
                       MessageIcon::Information};
    case RunOutcome::Previewed:
        return Message{CountsText(report, path, true), MessageIcon::Information};
    case RunOutcome::FileMissing:
        // An empty missingReason gives the bare text without a parenthesised reason.
        if (report.missingReason.empty()) {
            return critical(std::string(kFileNotFound));
        }
        return critical(MessageText(kFileNotFoundBecause, report.missingReason));
    case RunOutcome::SeparatorMissing:
        // A non-empty otherList means the faulty line belongs to an other list, whose message also
        // names that list.
        if (!report.otherList.empty()) {
            return critical(OtherLineMessage(kOtherSeparatorMissing,
                                             SeparatorDisplayName(report.options.separatorCode),
                                             report));
        }
        return critical(MessageText(kSeparatorMissing,
                                    SeparatorDisplayName(report.options.separatorCode),
                                    std::to_string(report.linesDone + 1), report.lineStart));
    case RunOutcome::ColumnMissing:
        if (!report.otherList.empty()) {
            return critical(OtherLineMessage(kOtherColumnMissing,
                                             std::to_string(report.missingColumn), report));
        }
        return critical(MessageText(kColumnMissing, std::to_string(report.missingColumn),
                                    std::to_string(report.linesDone + 1), report.lineStart));
    case RunOutcome::ColumnUnknown: {
        // The file named in the message is the other list when the header belonged to one,
        // otherwise the list itself.
        const std::string_view file = report.otherList.empty() ? path : report.otherList;
        // The name is there, but more than once: the columns that have it.
        const std::string key = ColumnNameKey(report.unknownColumn);
        std::vector<std::string> sharing;
        for (size_t i = 0; i < report.headerNames.size(); ++i) {
            // Columns are compared by ColumnNameKey, not by their exact text, and each match is
            // numbered from 1.
            if (ColumnNameKey(report.headerNames[i]) == key) {
                sharing.push_back("Spalte " + std::to_string(i + 1) + " (\"" +
                                  report.headerNames[i] + "\")");
            }
        }
        if (sharing.size() > 1) {
            std::string columns = sharing.front();
            // Joins the matches with commas and " und " before the last: three matches give "A, B
            // und C".
            for (size_t i = 1; i < sharing.size(); ++i) {
                columns += (i + 1 == sharing.size() ? " und " : ", ") + sharing[i];
            }
            return critical(MessageText(kColumnShared, report.unknownColumn, columns, file));
        }
        // When the name matches one column or none, every header name is listed quoted and
        // comma-separated, as "a", "b".
        std::string names;
        for (const std::string& name : report.headerNames) {
            names += (names.empty() ? "\"" : ", \"") + name + "\"";
        }
        return critical(MessageText(kColumnUnknown, report.unknownColumn, names, file));
    }
    case RunOutcome::OtherMissing:
        return critical(MessageText(kOtherMissing, report.otherList, report.missingReason));
    case RunOutcome::OtherNotFile:
        return critical(MessageText(kOtherNotFile, report.otherList, report.missingReason));
    case RunOutcome::OtherUnreadable:
        return critical(
            MessageText(kOtherUnreadable, report.otherList, SystemErrorText(report.systemError)));
    case RunOutcome::OtherNotText:
        return critical(MessageText(kOtherNotText, report.otherList));
    case RunOutcome::OtherIsList:
        return critical(MessageText(kOtherIsList, report.otherList, path));
    case RunOutcome::OtherIsBackup:
        return critical(MessageText(kOtherIsBackup, report.otherList, path));
    case RunOutcome::ReadFailed:
        return critical(MessageText(kReadFailed, path, SystemErrorText(report.systemError)));
    case RunOutcome::NotText:
        return critical(MessageText(kNotText, path));
    case RunOutcome::OutOfMemory:
        return critical(MessageText(kOutOfMemory, path));
    case RunOutcome::CountOverflow:
        return critical(MessageText(kCountOverflow, path));
    case RunOutcome::Stopped:
        // A stopped run shows nothing, since the user asked for it to stop.
        return std::nullopt;
    case RunOutcome::BackupFailed:
    case RunOutcome::WriteFailed: {
        // The failed run left an older backup as it was: it is named where
        // it is there.
        const std::string backup = BackupPathOf(report.filePath.empty() ? path : report.filePath);
        struct stat older = {};
        // Which text is used depends only on whether a regular file already stands under the
        // backup's name.
        const bool olderThere = ::stat(backup.c_str(), &older) == 0 && S_ISREG(older.st_mode);
        if (report.outcome == RunOutcome::BackupFailed) {
            return critical(MessageText(olderThere ? kBackupFailed : kBackupFailedListAlone, backup,
                                        SystemErrorText(report.systemError)));
        }
        return critical(MessageText(olderThere ? kWriteFailed : kWriteFailedListAlone, backup,
                                    SystemErrorText(report.systemError), path));
    }
    case RunOutcome::Locked:
        return critical(MessageText(kLocked, path));
    case RunOutcome::Changed:
        return critical(MessageText(kChanged, path));
    case RunOutcome::FolderRefused:
        return critical(
            MessageText(kFolderRefused, path, report.folder, SystemErrorText(report.systemError)));
    case RunOutcome::RemovedNotSaved:
        return critical(MessageText(kRemovedNotSaved, path, report.removedFile,
                                    SystemErrorText(report.systemError)));
    case RunOutcome::CountsNotSaved:
        return critical(MessageText(kCountsNotSaved, path, report.removedFile,
                                    SystemErrorText(report.systemError)));
    case RunOutcome::LineMissing:
        return critical(MessageText(kLineMissing, path, std::to_string(report.missingLine),
                                    std::to_string(report.totalLines)));
    case RunOutcome::LineChanged: {
        TemplateArgs args;
        args[0] = path;
        args[1] = std::to_string(report.linesDone + 1);
        args[2] = report.chosenStart;
        args[3] = report.lineStart;
        return critical(FillPlaceholders(kLineChanged, args));
    }
    case RunOutcome::NoRoom:
        // A roomNeeded of zero marks a failure to write the temporary files, reported with the
        // system's reason, not a shortage of space.
        if (report.roomNeeded == 0) {
            return critical(MessageText(kPartsNotWritten, path, report.folder,
                                        SystemErrorText(report.systemError)));
        }
        return critical(MessageText(kNoRoom, path, report.folder,
                                    MessageText(kRoomNeeded, ByteSizeText(report.roomNeeded),
                                                ByteSizeText(report.roomFree))));
    }
    // Reached for any outcome the switch does not name; no message is shown then.
    return std::nullopt;
}

std::string KeyColumnsText(const std::vector<std::string>& columns)
{
    std::string text;
    for (size_t i = 0; i < columns.size(); ++i) {
        // The first column gets no separator, the last gets " und " and the others ", ". Three
        // columns read "X, Y und Z".
        text += i == 0 ? "" : i + 1 == columns.size() ? " und " : ", ";
        // A column ColumnNumber reads as a number is named "Spalte n". Any other column is named
        // in German quotes.
        if (const std::optional<uint32_t> number = ColumnNumber(columns[i])) {
            text += "Spalte " + std::to_string(*number);
        } else {
            text += "„" + columns[i] + "“";
        }
    }
    return text;
}

std::string ByteSizeText(uint64_t bytes)
{
    constexpr uint64_t kMb = uint64_t{1} << 20;
    constexpr uint64_t kGb = uint64_t{1} << 30;
    if (bytes < kGb) {
        // Below 1 GiB the size is shown in whole MiB, rounded up: 1 byte shows "1 MB", 0 bytes "0
        // MB".
        return std::to_string((bytes + kMb - 1) / kMb) + " MB";
    }
    // From 1 GiB on, tenths are rounded up: 1610612736 bytes give 15 tenths, shown "1,5 GB" with a
    // decimal comma.
    const uint64_t tenths = (bytes * 10 + kGb - 1) / kGb;
    return std::to_string(tenths / 10) + "," + std::to_string(tenths % 10) + " GB";
}

Message UndoMessage(const UndoReport& report, const std::string& path)
{
    using namespace messages;
    // A list behind links has its backup beside the file itself.
    const std::string backup = report.backup.empty() ? BackupPathOf(path) : report.backup;
    const auto critical = [](std::string text) {
        return Message{std::move(text), MessageIcon::Critical};
    };
    switch (report.result) {
    case UndoResult::Done:
        return {MessageText(kUndone, path, backup), MessageIcon::Information};
    case UndoResult::NoBackup:
        return critical(MessageText(kUndoNoBackup, path, backup));
    case UndoResult::NotRegular:
        return critical(MessageText(kUndoNotRegular, path, backup));
    case UndoResult::SameFile:
        return critical(MessageText(kUndoSameFile, path, backup));
    case UndoResult::Locked:
        // concernsBackup picks which file is named as held: the backup or the list.
        return critical(MessageText(kUndoLocked, report.concernsBackup ? backup : path));
    case UndoResult::NoRecord:
        return critical(MessageText(kUndoNoRecord, path, backup));
    case UndoResult::Changed:
        return critical(
            MessageText(report.concernsBackup ? kUndoBackupChanged : kUndoChanged, path, backup));
    case UndoResult::Failed:
        // Failed leaves the switch to the final return, which also covers any result not named
        // above and adds the system's reason.
        break;
    }
    return critical(MessageText(kUndoFailed, path, backup, SystemErrorText(report.error)));
}

std::string ReplaceBackupQuestion(const BackupReplacement& replacement)
{
    // Each modification time becomes a local date "dd.mm.yyyy" and time "hh:mm" for %2/%3 and
    // %5/%6.
    const auto [backupDate, backupTime] = DateAndTime(replacement.backupModified);
    const auto [listDate, listTime] = DateAndTime(replacement.listModified);
    TemplateArgs args;
    args[0] = replacement.backupPath;
    args[1] = backupDate;
    args[2] = backupTime;
    args[3] = replacement.listPath;
    args[4] = listDate;
    args[5] = listTime;
    // When the window's own run wrote the list, the question warns that the unfiltered version is
    // lost. Otherwise it only says an older backup is replaced.
    return FillPlaceholders(replacement.filteredByTheWindow ? messages::kReplaceUnfilteredBackup
                                                            : messages::kReplaceBackup,
                            args);
}

} // namespace lk
