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

    std::unique_ptr<FilteredSource> Backup() const
    {
        FileError error;
        return OpenFilteredSource(BackupPathOf(path), error);
    }
};

} // namespace lk::test
