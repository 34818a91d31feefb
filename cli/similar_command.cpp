/*
 * Runs the --similar command. It first checks the target path with the same rules as the
 * removed-line files and returns a usage status on refusal. It then searches the list while a
 * progress observer redraws a percentage on stderr, and clears that line before any message. Only
 * when the search outcome is Written are the groups written through a RemovedFile, then committed
 * and kept. Any failure in writing undoes the file and gives the other-failure status.
 */
#include "cli/similar_command.hpp"

#include "cli/console_output.hpp"
#include "cli/exit_status.hpp"
#include "cli/help_text.hpp"
#include "filter/removed/target_file.hpp"
#include "filter/similar_messages.hpp"
#include "kobaltsammlung/paths.hpp"

#include <cerrno>

namespace lk::cli {
namespace {

// A line on stderr with how far the search is, redrawn as the percentage
// changes.
class SimilarProgress final : public SimilarObserver
{
public:
    SimilarProgress(std::FILE* err, bool show) : err_(err), show_(show) {}
    ~SimilarProgress() override { Clear(); }
    SimilarProgress(const SimilarProgress&) = delete;
    SimilarProgress& operator=(const SimilarProgress&) = delete;

    bool OnSimilarProgress(SimilarStage stage, uint64_t done, uint64_t total) override
    {
        // Returning true in every case lets the search go on; a hidden display or a zero total
        // only skips drawing.
        if (!show_ || total == 0) {
            return true;
        }
        // The keys take about a third of the search, the slips the rest.
        const uint64_t within = std::min<uint64_t>(100, done * 100 / total);
        const auto percent = static_cast<int>(stage == SimilarStage::Keys    ? within / 3
                                              : stage == SimilarStage::Typos ? 33 + within * 2 / 3
                                                                             : 100);
        // The line is redrawn only when the whole percentage changes; shown_ of -1 means nothing
        // is on screen yet.
        if (percent != shown_) {
            shown_ = percent;
            std::fprintf(err_, "\rÄhnliche Einträge suchen: %3d %%", percent);
            std::fflush(err_);
        }
        return true;
    }

    void Clear()
    {
        if (shown_ >= 0) {
            // Blanks the progress line with 40 spaces between carriage returns and resets shown_,
            // so the call from the destructor after an explicit Clear prints nothing.
            std::fprintf(err_, "\r%40s\r", "");
            std::fflush(err_);
            shown_ = -1;
        }
    }

private:
    std::FILE* err_;
    bool show_;
    int shown_ = -1;
};

// Applies the same three checks as RemovedOutput::Refusal, in the same order, to the single
// target.
std::optional<std::string> Refusal(const CliOptions& options, const RemovedTarget& place)
{
    if (NamesListOrBackup(place.path, options.file)) {
        return "die Gruppen können nicht in die Liste oder ihre Sicherung geschrieben werden: " +
               place.path;
    }
    if (place.kind == TargetKind::Unsuitable) {
        return "„" + place.path + "“ " +
               (place.error == ELOOP ? "führt über zu viele symbolische Verknüpfungen"
                                     : "ist weder eine Datei noch ein Zeichengerät oder "
                                       "eine Pipe");
    }
    if (place.kind == TargetKind::File && !options.force) {
        return "die Datei „" + place.path + "“ gibt es schon; --force ersetzt sie";
    }
    return std::nullopt;
}

} // namespace

int RunSimilarCommand(const CliOptions& options, std::FILE* out, std::FILE* err, bool showProgress)
{
    // The target is looked at and refused before the search, so a bad path costs no search.
    const RemovedTarget place = LookAtTarget(options.similarFile);
    if (const std::optional<std::string> refusal = Refusal(options, place)) {
        Write(err, UsageHint(*refusal));
        return kExitUsage;
    }
    SimilarProgress progress(err, showProgress && !options.quiet);
    const std::unique_ptr<SimilarList> list =
        SearchSimilar(options.file, FilterOptionsOf(options), options.memoryLimit, progress);
    // Clearing here keeps the following message from starting on the progress line.
    progress.Clear();
    const std::optional<Message> message = SimilarMessage(*list, options.file);
    if (list->report.outcome != RunOutcome::Written) {
        if (message) {
            Write(err, message->text + "\n");
        }
        // A list that was too large gives the other-failure status; every other outcome maps
        // through ExitStatusOf.
        return list->tooLarge ? kExitOtherFailure : ExitStatusOf(list->report.outcome);
    }
    // Written like the removed lines: complete under a hidden name first,
    // with the list's permissions, then under its own.
    RemovedFile file;
    FileError error = file.Write(
        place,
        [&](LineSink& sink, const std::function<FileError()>& finish) {
            return WriteSimilarGroups(list->text, list->found.listIsUtf8, list->found.groups, sink,
                                      finish);
        },
        RemovedListAccessOf(options.file));
    // When list->file.cut() is true after a successful write, ESTALE is taken as the error, so
    // Commit is skipped and the file is undone.
    if (!error && list->file.cut()) {
        error = {ESTALE};
    }
    if (!error) {
        error = file.Commit();
    }
    if (error) {
        file.Undo();
        Write(err,
              MessageText(messages::kSimilarNotSaved, place.path, SystemErrorText(error.code)) +
                  "\n");
        return kExitOtherFailure; // as for the files of a run: the list is untouched
    }
    file.Keep();
    Write(out, message->text + "\n");
    return kExitWritten;
}

} // namespace lk::cli
