// A list filtered with its removed lines recorded, as the review window gets
// it, for the window's tests.
#pragma once

#include "filter/backup/writeback.hpp"
#include "filter/run.hpp"
#include "support/recording_observer.hpp"
#include "support/temp_dir.hpp"

#include <memory>
#include <string>

namespace lk::test {

struct Filtered
{
    TempDir dir;
    std::string path;
    RunReport report;

    explicit Filtered(const std::string& list, const char* name = "kunden.txt")
        : path(dir.write(name, list))
    {
        RecordingObserver observer;
        report = RunFilter(path, {}, observer, {.recordRemoved = true, .countKeys = true});
    }

    // Filtered against an other list of that name, written beside it.
    Filtered(const std::string& list, const std::string& otherName, const std::string& other)
        : path(dir.write("kunden.txt", list))
    {
        FilterOptions options;
        options.excludeLists = {dir.write(otherName, other)};
        RecordingObserver observer;
        report = RunFilter(path, options, observer, {.recordRemoved = true});
    }

    std::unique_ptr<FilteredSource> Backup() const
    {
        FileError error;
        return OpenFilteredSource(BackupPathOf(path), error);
    }
};

} // namespace lk::test
