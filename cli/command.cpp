/*
 * Carries out one parsed command line: help, version and usage errors only write their text, undo
 * and --similar go to their own runners, and a plain run goes through RunFilter. For a plain run,
 * the removed-lines output is checked first, then the optional file of line numbers is read, and
 * only then is the run started with a console view and its settings. RunCli marks stdout as the
 * report's stream before the command runs and flushes it afterwards. A failed report on stdout
 * overrides whatever status the command gave.
 */
#include "cli/command.hpp"

#include "cli/console_output.hpp"
#include "cli/console_view.hpp"
#include "cli/exit_status.hpp"
#include "cli/help_text.hpp"
#include "cli/options.hpp"
#include "cli/removed_output.hpp"
#include "cli/similar_command.hpp"
#include "filter/backup/undo.hpp"
#include "filter/removed/line_numbers.hpp"
#include "kobaltsammlung/paths.hpp"
#include "kobaltsammlung/whole_file.hpp"

#include <cerrno>

namespace lk::cli {
namespace {

// The numbers --remove-lines names, with what their lines held where the
// file tells it, or why they cannot be read, as a usage error.
std::optional<std::string> ReadChosenLines(const std::string& path, LineNumbers& chosenLines)
{
    // A missing file gets the reason from WhyNoFile rather than a read error.
    if (!FileExists(path)) {
        return "„" + path + "“ mit den Zeilennummern: " + WhyNoFile(path);
    }
    const ReadResult read = ReadWholeFile(path);
    if (read.error) {
        return "„" + path + "“ kann nicht gelesen werden (" + SystemErrorText(read.error.code) +
               ")";
    }
    // chosen.line is the line of the file where reading stopped, and every message below names it.
    LineNumbers chosen = ReadLineNumbers(read.bytes.view());
    const std::string where = "in „" + path + "“, Zeile " + std::to_string(chosen.line) + ": ";
    switch (chosen.problem) {
    case LineNumbersProblem::None:
        // Only a clean parse fills chosenLines; on any problem the caller's LineNumbers stays as
        // it was.
        chosenLines = std::move(chosen);
        return std::nullopt;
    case LineNumbersProblem::NotANumber:
        return where + "„" + chosen.text +
               "“ ist keine Zeilennummer (eine Nummer je Zeile, oder die Spalte „Zeile“ unter "
               "einer Kopfzeile wie in der Datei von --similar)";
    case LineNumbersProblem::NoHeading:
        return where + "„" + chosen.text +
               "“ ist weder eine Zeilennummer noch eine Kopfzeile mit einer Spalte „Zeile“ wie "
               "in der Datei von --similar";

    case LineNumbersProblem::Zero:
        return where + "Zeile 0 gibt es nicht, Zeilen zählen ab 1";
    case LineNumbersProblem::Empty:
        // An empty file falls through to the message below, so a file naming no line is a usage
        // error rather than a run that removes nothing.
        break;
    }
    return "„" + path + "“ nennt keine Zeile: nichts zu entfernen";
}

int RunCommand(const Command& command, std::FILE* out, std::FILE* err, bool stderrIsTerminal)
{
    switch (command.kind) {
    case CommandKind::Help:
        Write(out, HelpText());
        return kExitWritten;
    case CommandKind::Version:
        Write(out, VersionText());
        return kExitWritten;
    case CommandKind::UsageError:
        Write(err, UsageHint(command.error));
        return kExitUsage;
    case CommandKind::Undo: {
        const CliOptions& o = command.options;
        // With --force, undo without its record swaps instead of refusing.
        const WithoutRecord withoutRecord = o.force ? WithoutRecord::Swap : WithoutRecord::Refuse;
        const Message message = UndoMessage(UndoRun(o.file, nullptr, withoutRecord), o.file);
        // An information message goes to stdout and gives kExitWritten; any other icon goes to
        // stderr and gives kExitOtherFailure.
        Write(message.icon == MessageIcon::Information ? out : err, message.text + "\n");
        return message.icon == MessageIcon::Information ? kExitWritten : kExitOtherFailure;
    }
    case CommandKind::Similar:
        return RunSimilarCommand(command.options, out, err, stderrIsTerminal);
    case CommandKind::Run:
        break;
    }
    const CliOptions& options = command.options;
    const std::string& path = options.file;
    RemovedOutput removed(options);
    // Checked before the line numbers are read and before the run, so a refused combination ends
    // as a usage error with the list untouched.
    if (const std::optional<std::string> refusal = removed.Refusal()) {
        Write(err, UsageHint(*refusal));
        return kExitUsage;
    }
    LineNumbers chosen;
    if (!options.chosenLinesFile.empty()) {
        if (const std::optional<std::string> wrong =
                ReadChosenLines(options.chosenLinesFile, chosen)) {
            Write(err, UsageHint(*wrong));
            return kExitUsage;
        }
    }
    ConsoleView view(out, err, stderrIsTerminal && !options.quiet);
    RunSettings settings;
    if (!options.chosenLinesFile.empty()) {
        settings.chosenLines = &chosen.numbers;
        // The settings point into chosen, which lives until RunFilter returns; empty contents are
        // passed as nullptr, not as an empty list.
        settings.chosenContents = chosen.contents.empty() ? nullptr : &chosen.contents;
    }
    settings.dryRun = options.dryRun;
    settings.recordRemoved = removed.wanted();
    settings.memoryLimit = options.memoryLimit;
    settings.countKeys = removed.countsWanted();
    // Both callbacks capture removed by reference; it stays alive until after RunFilter returns.
    settings.saveRemoved = [&removed](const HeldFile& list, const ListText& text,
                                      const RemovedLines& lines) {
        return removed.Save(list, text, lines);
    };
    settings.saveCounts = [&removed](const HeldFile& list, const ListText& text,
                                     const std::vector<KeyCount>& counts) {
        return removed.SaveCounts(list, text, counts);
    };
    const RunReport report = RunFilter(path, FilterOptionsOf(options), view, settings);
    // Settle is given the outcome before any message or note is written.
    removed.Settle(report.outcome);
    if (const std::optional<Message> message = ReportMessage(report, path, NoteSpot::Apart)) {
        view.ShowMessage(*message);
    }
    // Each note is written to stderr only when the report gives one, after the run's message.
    for (const std::optional<std::string>& note : {EmptyLinesNote(report), LoneLfNote(report)}) {
        if (note) {
            Write(err, *note + "\n");
        }
    }
    return ExitStatusOf(report.outcome);
}

} // namespace

int RunCli(const std::vector<std::string>& args, std::FILE* out, std::FILE* err,
           bool stderrIsTerminal)
{
    WatchReportStream(out);
    const int status = RunCommand(ParseArguments(args), out, err, stderrIsTerminal);
    // A report that never reached its reader (a full disk, a closed pipe) is
    // a failure, as for every careful tool.
    errno = 0;
    if (std::fflush(out) != 0 || std::ferror(out) != 0) {
        const int firstError = FirstReportWriteError();
        // The first recorded write error wins, then errno from this flush, then EIO; for example,
        // a full disk during the report gives ENOSPC even if the later flush sets nothing.
        const int error = firstError != 0 ? firstError : errno != 0 ? errno : EIO;
        Write(err, OutputFailedText(error));
        return kExitOtherFailure;
    }
    return status;
}

std::string OutputFailedText(int error)
{
    return "listenkamm-cli: Die Meldung konnte nicht auf die Standardausgabe geschrieben werden (" +
           SystemErrorText(error) + ").\n";
}

} // namespace lk::cli
