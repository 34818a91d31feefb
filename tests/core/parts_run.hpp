// A list filtered in memory and in parts (forced by a small memory limit),
// for the tests that compare the two runs.
#pragma once

#include "filter/run.hpp"
#include "support/recording_observer.hpp"
#include "support/reference_filter.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace lk::test {

// Prefixes the standard byte order mark, FF FE for little endian or FE FF for big endian, to the
// UTF-16 encoding of utf8 from ReferenceUtf16Encode.
inline std::string AsUtf16(const std::string& utf8, bool littleEndian)
{
    return (littleEndian ? "\xFF\xFE" : "\xFE\xFF") + ReferenceUtf16Encode(utf8, littleEndian);
}

// Holds what one run reports together with the bytes it left in the file, so a run in parts can be
// compared with one in memory.
struct RunResult
{
    RunReport report;
    std::string result; // the list after the run
};

// Writes bytes to name in dir and filters that file with a fresh RecordingObserver. The caller
// picks memoryLimit: a small one forces the run into parts, which ExpectSameRun checks through
// inParts.
inline RunResult RunOn(const TempDir& dir, const std::string& name, const std::string& bytes,
                       const FilterOptions& options, uint64_t memoryLimit, bool dryRun = false,
                       bool countKeys = false, bool recordRemoved = true)
{
    const std::string path = dir.write(name, bytes);
    RecordingObserver observer;
    RunResult run;
    run.report = RunFilter(path, options, observer,
                           {.recordRemoved = recordRemoved,
                            .dryRun = dryRun,
                            .countKeys = countKeys,
                            .memoryLimit = memoryLimit});
    // Reads the file back after the run, so result is whatever the run left at path.
    run.result = TempDir::read(path);
    return run;
}

// Flattens the record of removed lines to (line, keptAt) pairs so two reports compare with one
// EXPECT_EQ; a null record gives an empty vector.
inline std::vector<std::pair<uint64_t, uint64_t>> RemovedOf(const RunReport& report)
{
    std::vector<std::pair<uint64_t, uint64_t>> removed;
    if (report.removed) {
        for (const RemovedAt& r : *report.removed) {
            removed.emplace_back(r.line, r.keptAt);
        }
    }
    return removed;
}

// The counts as numbers, to compare; empty for none.
inline std::vector<std::tuple<uint64_t, uint64_t, uint64_t>> CountsOf(const RunReport& report)
{
    // Tuples hold count, firstStart and line in that order, so vectors compare field by field.
    std::vector<std::tuple<uint64_t, uint64_t, uint64_t>> counts;
    if (report.counts) {
        for (const KeyCount& c : *report.counts) {
            counts.emplace_back(c.count, c.firstStart, c.line);
        }
    }
    return counts;
}

// The first argument must come from a run in parts and the second from one in memory; every other
// field and the resulting bytes must match.
inline void ExpectSameRun(const RunResult& parts, const RunResult& memory)
{
    EXPECT_TRUE(parts.report.inParts);
    EXPECT_FALSE(memory.report.inParts);
    EXPECT_EQ(parts.report.outcome, memory.report.outcome);
    EXPECT_EQ(parts.report.failedStep, memory.report.failedStep);
    EXPECT_EQ(parts.result, memory.result);
    EXPECT_EQ(parts.report.encoding, memory.report.encoding);
    EXPECT_EQ(parts.report.totalLines, memory.report.totalLines);
    EXPECT_EQ(parts.report.linesDone, memory.report.linesDone);
    EXPECT_EQ(parts.report.entries, memory.report.entries);
    EXPECT_EQ(parts.report.duplicates, memory.report.duplicates);
    EXPECT_EQ(parts.report.emptyLines, memory.report.emptyLines);
    EXPECT_EQ(parts.report.noKeyLines, memory.report.noKeyLines);
    EXPECT_EQ(parts.report.loneLfs, memory.report.loneLfs);
    EXPECT_EQ(parts.report.firstLoneLfLine, memory.report.firstLoneLfLine);
    EXPECT_EQ(parts.report.lineStart, memory.report.lineStart);
    EXPECT_EQ(RemovedOf(parts.report), RemovedOf(memory.report));
    // CountsOf gives an empty vector for both a null list and an empty one, so whether counts
    // exist is compared on its own.
    EXPECT_EQ(parts.report.counts != nullptr, memory.report.counts != nullptr);
    EXPECT_EQ(CountsOf(parts.report), CountsOf(memory.report));
}

} // namespace lk::test
