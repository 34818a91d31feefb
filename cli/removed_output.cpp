#include "removed_output.hpp"

#include "kobaltsammlung/held_file.hpp"

#include <cerrno>

namespace lk::cli {

RemovedOutput::RemovedOutput(const CliOptions& options) : options_(options)
{
    for (Target* target : {&lines_, &numbered_}) {
        const std::string& path =
            target == &lines_ ? options.removedFile : options.removedNumbersFile;
        if (!path.empty()) {
            target->place = LookAtTarget(path);
        }
    }
}

std::optional<std::string> RemovedOutput::Refusal() const
{
    for (const Target* target : {&lines_, &numbered_}) {
        const RemovedTarget& place = target->place;
        if (place.path.empty()) {
            continue;
        }
        if (NamesListOrBackup(place.path, options_.file)) {
            return "die entfernten Zeilen können nicht in die Liste oder ihre Sicherung "
                   "geschrieben werden: " +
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
    const RemovedTarget& a = lines_.place;
    const RemovedTarget& b = numbered_.place;
    if (!a.path.empty() && !b.path.empty() && a.kind != TargetKind::Stream &&
        PlaceOf(a.path) == PlaceOf(b.path)) {
        return "--removed und --removed-numbers nennen dieselbe Datei: " + b.path;
    }
    return std::nullopt;
}

SaveFailure RemovedOutput::Save(const HeldFile& list, const ListText& text,
                                const RemovedLines& removed)
{
    const RemovedListAccess access = RemovedListAccessOf(list.opened());
    // What goes into a device or pipe cannot be taken back: it goes once the
    // files are written.
    Target* order[] = {&lines_, &numbered_};
    if (lines_.place.kind == TargetKind::Stream && numbered_.place.kind != TargetKind::Stream) {
        std::swap(order[0], order[1]);
    }
    for (Target* target : order) {
        if (target->place.path.empty()) {
            continue;
        }
        if (const FileError e =
                target->file.Write(target->place, text, removed, target->form, access)) {
            Settle(RunOutcome::RemovedNotSaved);
            return {target->place.path, e.code};
        }
    }
    for (Target* target : order) {
        if (target->place.path.empty()) {
            continue;
        }
        if (const FileError e = target->file.Commit()) {
            Settle(RunOutcome::RemovedNotSaved);
            return {target->place.path, e.code};
        }
    }
    return {};
}

void RemovedOutput::Settle(RunOutcome outcome)
{
    const bool through = outcome == RunOutcome::Written || outcome == RunOutcome::Previewed;
    for (Target* target : {&lines_, &numbered_}) {
        if (through) {
            target->file.Keep();
        } else {
            target->file.Undo();
        }
    }
}

} // namespace lk::cli
