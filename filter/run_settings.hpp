// How a run is to go beyond its options: recorded, tried or written, within
// which memory, and who saves the removed lines.
#pragma once

#include "filter/keep/key_groups.hpp"
#include "filter/removed/record.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace lk {

class HeldFile;
struct ListText;

// What RunSettings::saveRemoved and saveCounts answer: nothing, or the file
// they could not write and why.
struct SaveFailure
{
    std::string file;
    int error = 0;
    bool removedLines = true; // file was to hold removed lines, not counts
    explicit operator bool() const { return error != 0; }
};

struct RunSettings
{
    bool recordRemoved = false; // fill RunReport::removed
    bool dryRun = false;        // filter and count only: no backup, no new list, no file at all
    bool countKeys = false;     // fill RunReport::counts
    // The memory the run may use, in bytes; 0: what the system allows (see
    // UsableMemory). A list that needs more is worked through in parts.
    uint64_t memoryLimit = 0;
    // Set: not keys but a person chose the lines to remove, numbered from 1,
    // ascending, each once; every other line stays as it stands, empty ones
    // too. A number past the list's last line stops the run (LineMissing).
    const std::vector<uint64_t>* chosenLines = nullptr;
    // With chosenLines, where set: what each of them (in the same order) held
    // when it was chosen, as the list's text holds a line (UTF-8 for a
    // UTF-16 list). Each is compared with the list the run holds, so no
    // change since the choice slips through: a line that holds anything else
    // stops the run (LineChanged). A number may then stand more than once.
    const std::vector<std::string>* chosenContents = nullptr;
    // With recordRemoved: called once after a completed walk, before
    // anything is written (in a dry run too), while the run holds the list
    // under its own name, with the list's text as walked and the removed
    // lines, for the caller to save them. A failure ends the run with
    // RemovedNotSaved; the list is left as it was.
    std::function<SaveFailure(const HeldFile& list, const ListText& text,
                              const RemovedLines& removed)>
        saveRemoved{};
    // With countKeys: called once right after saveRemoved, or where it would
    // be called, with the same text and the repeated keys as
    // RunReport::counts holds them; text.layout.lineEnd is the list's line
    // end. Whoever saves both may wait for this call to write them all. A
    // failure ends the run with CountsNotSaved, or RemovedNotSaved when the
    // answer names a file of removed lines; the list is left as it was.
    std::function<SaveFailure(const HeldFile& list, const ListText& text,
                              const std::vector<KeyCount>& counts)>
        saveCounts{};
};

} // namespace lk
