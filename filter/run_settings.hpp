// How a run is to go beyond its options: recorded, tried or written, within
// which memory, and who saves the removed lines.
#pragma once

#include "filter/removed/record.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace lk {

class HeldFile;
struct ListText;

// What RunSettings::saveRemoved answers: nothing, or the file it could not
// write and why.
struct SaveFailure
{
    std::string file;
    int error = 0;
    explicit operator bool() const { return error != 0; }
};

struct RunSettings
{
    bool recordRemoved = false; // fill RunReport::removed
    bool dryRun = false;        // filter and count only: no backup, no new list, no file at all
    // The memory the run may use, in bytes; 0: what the system allows (see
    // UsableMemory). A list that needs more is worked through in parts.
    uint64_t memoryLimit = 0;
    // Set: not keys but a person chose the lines to remove, numbered from 1,
    // ascending, each once; every other line stays as it stands, empty ones
    // too. A number past the list's last line stops the run (LineMissing).
    const std::vector<uint64_t>* chosenLines = nullptr;
    // With recordRemoved: called once after a completed walk, before
    // anything is written (in a dry run too), while the run holds the list
    // under its own name, with the list's text as walked and the removed
    // lines, for the caller to save them. A failure ends the run with
    // RemovedNotSaved; the list is left as it was.
    std::function<SaveFailure(const HeldFile& list, const ListText& text,
                              const RemovedLines& removed)>
        saveRemoved{};
};

} // namespace lk
