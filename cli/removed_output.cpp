/*
 * Checks, writes and later keeps or takes back the up to three output files named by --removed,
 * --removed-numbers and --counts, each held as a Target with its place on disk, its content kind
 * and its pending RemovedFile. The constructor looks at each named path, and Refusal turns those
 * looks into a usage error before the run. During the run, Save and then SaveCounts (when counts
 * are wanted) hand over the data through the removed_ and keyCounts_ pointers, and SaveAll writes
 * and commits every target. Settle finally keeps or undoes every target according to the run's
 * outcome.
 */
#include "removed_output.hpp"

#include "filter/removed/counts_list.hpp"
#include "kobaltsammlung/held_file.hpp"

#include <cerrno>
#include <iterator>

namespace lk::cli {
namespace {

// The options that name the files, in the order of their targets.
constexpr const char* kOptions[] = {"--removed", "--removed-numbers", "--counts"};

} // namespace

RemovedOutput::RemovedOutput(const CliOptions& options) : options_(options)
{
    // The path is picked by comparing the target's address. An empty option leaves place at its
    // default, and every later loop skips a target whose place.path is empty.
    for (Target* target : {&lines_, &numbered_, &counts_}) {
        const std::string& path = target == &lines_      ? options.removedFile
                                  : target == &numbered_ ? options.removedNumbersFile
                                                         : options.countsFile;
        if (!path.empty()) {
            target->place = LookAtTarget(path);
        }
    }
}

std::optional<std::string> RemovedOutput::Refusal() const
{
    const Target* targets[] = {&lines_, &numbered_, &counts_};
    for (const Target* target : targets) {
        const RemovedTarget& place = target->place;
        if (place.path.empty()) {
            continue;
        }
        // The checks run per target in the order lines, numbered, counts, and the first failing
        // check of the first failing target is the one reported. A clash with the list or its
        // backup is reported ahead of an unsuitable kind or an existing file without --force.
        if (NamesListOrBackup(place.path, options_.file)) {
            return std::string(target == &counts_ ? "die Häufigkeiten" : "die entfernten Zeilen") +
                   " können nicht in die Liste oder ihre Sicherung geschrieben werden: " +
                   place.path;
        }
        if (place.kind == TargetKind::Unsuitable) {
            return "„" + place.path + "“ " +
                   (place.error == ELOOP ? "führt über zu viele symbolische Verknüpfungen"
                                         : "ist weder eine Datei noch ein Zeichengerät oder "
                                           "eine Pipe");
        }
        if (place.kind == TargetKind::File && !options_.force) {
            return "die Datei „" + place.path + "“ gibt es schon; --force ersetzt sie";
        }
    }
    // Two files under one name would leave only the last.
    for (size_t i = 0; i < std::size(targets); ++i) {
        for (size_t j = i + 1; j < std::size(targets); ++j) {
            const RemovedTarget& a = targets[i]->place;
            const RemovedTarget& b = targets[j]->place;
            if (!a.path.empty() && !b.path.empty() && a.kind != TargetKind::Stream &&
                PlaceOf(a.path) == PlaceOf(b.path)) {
                return std::string(kOptions[i]) + " und " + kOptions[j] +
                       " nennen dieselbe Datei: " + b.path;
            }
        }
    }
    return std::nullopt;
}

SaveFailure RemovedOutput::Save(const HeldFile& list, const ListText& text,
                                const RemovedLines& removed)
{
    removed_ = &removed;
    // With counts wanted, Save only stores the pointer and reports no failure; SaveCounts later
    // writes the lines from removed_ as well. Lines or numbered output therefore needs Save to
    // have run before SaveCounts, since Write dereferences removed_ for them.
    return countsWanted() ? SaveFailure{} : SaveAll(list, text);
}

SaveFailure RemovedOutput::SaveCounts(const HeldFile& list, const ListText& text,
                                      const std::vector<KeyCount>& counts)
{
    keyCounts_ = &counts;
    const SaveFailure failure = SaveAll(list, text);
    // Both pointers are cleared after writing, so nothing of the run's data is reached after it
    // returns.
    removed_ = nullptr;
    keyCounts_ = nullptr;
    return failure;
}

FileError RemovedOutput::Write(Target& target, const ListText& text,
                               const RemovedListAccess& access)
{
    // Counts go through a writer callback over keyCounts_, using the list's line end. The two
    // other kinds write removed_ in the form their content chooses.
    if (target.content == Content::Counts) {
        return target.file.Write(
            target.place,
            [&](LineSink& sink, const std::function<FileError()>& finish) {
                return WriteKeyCounts(text, text.layout.lineEnd, *keyCounts_, sink, finish);
            },
            access);
    }
    const RemovedListForm form =
        target.content == Content::Lines ? RemovedListForm::Lines : RemovedListForm::Numbered;
    return target.file.Write(target.place, text, *removed_, form, access);
}

SaveFailure RemovedOutput::SaveAll(const HeldFile& list, const ListText& text)
{
    const RemovedListAccess access = RemovedListAccessOf(list.opened());
    // What goes into a device or pipe cannot be taken back: it goes once the
    // files are written.
    std::vector<Target*> order;
    // There are two passes, non-streams first and then streams. For example, a pipe for --removed
    // and a file for --counts gives the order counts, lines.
    for (const bool streams : {false, true}) {
        for (Target* target : {&lines_, &numbered_, &counts_}) {
            if (!target->place.path.empty() &&
                (target->place.kind == TargetKind::Stream) == streams) {
                order.push_back(target);
            }
        }
    }
    // The first failing write stops the loop. Settle then undoes every target, including ones
    // already written, and the failure names the path, the error code and whether it concerned
    // lines rather than counts.
    for (Target* target : order) {
        if (const FileError e = Write(*target, text, access)) {
            Settle(RunOutcome::RemovedNotSaved);
            return {target->place.path, e.code, target->content != Content::Counts};
        }
    }
    // Commit starts only after every write has succeeded, so no target gets its name while a later
    // write can still fail.
    for (Target* target : order) {
        if (const FileError e = target->file.Commit()) {
            Settle(RunOutcome::RemovedNotSaved);
            return {target->place.path, e.code, target->content != Content::Counts};
        }
    }
    return {};
}

void RemovedOutput::Settle(RunOutcome outcome)
{
    // Only Written, Unchanged and Previewed keep the files; any other outcome undoes them. Each of
    // the three targets gets Keep or Undo, whether it was asked for or not.
    const bool through = outcome == RunOutcome::Written || outcome == RunOutcome::Unchanged ||
                         outcome == RunOutcome::Previewed;
    for (Target* target : {&lines_, &numbered_, &counts_}) {
        if (through) {
            target->file.Keep();
        } else {
            target->file.Undo();
        }
    }
}

} // namespace lk::cli
