// The search for similar entries in a list file: read as a run reads it
// (refused when it is missing, unreadable, no text or too large for the
// memory), searched, and the groups written as a list of their own.
#pragma once

#include "filter/backup/file_identity.hpp"
#include "filter/run_report.hpp"
#include "filter/similar/similar_groups.hpp"
#include "filter/walk/list_text.hpp"
#include "kobaltsammlung/whole_file.hpp"

#include <functional>
#include <memory>
#include <string>

namespace lk {

inline constexpr std::string_view kSimilarHeader = "Gruppe;Zeile;Methode;Inhalt";

// The name of a method in the file of groups.
std::string_view SimilarMethodName(SimilarMethod method);

struct SimilarList
{
    // How the search went, as a run that reads the list reports it: Written
    // when it found its groups (or none), else what went wrong.
    RunReport report;
    SimilarFound found;
    // OutOfMemory: the list needs more memory than the search may use; it
    // could take a list of about canTake bytes.
    bool tooLarge = false;
    uint64_t canTake = 0;
    // The list as it was searched; its lines are written from here.
    MappedFile file;
    ListText text;
    // The file that was searched, as it was opened: where the list's links
    // led (report.filePath) no other file, and no other state of it, may
    // take the line numbers of its groups.
    FileIdentity searched;
};

// Memory the search needs for a list of size bytes and lines lines: the
// list, its words (about as much again) and some 160 bytes per line.
uint64_t MemoryForSimilar(uint64_t size, uint64_t lines);

// Searches the list at path. memoryLimit: what the search may use (0: what
// the system allows, see UsableMemory).
std::unique_ptr<SimilarList> SearchSimilar(const std::string& path, const FilterOptions& options,
                                           uint64_t memoryLimit, SimilarObserver& observer);

// Writes the groups found in text: the heading kSimilarHeader, then each of
// their lines as "group;line;method;" and its bytes, in the list's own
// encoding (behind its mark) and with its line end. finish is called while
// the sink may still refer to what it was given, and its answer returned.
FileError WriteSimilarGroups(const ListText& text, bool listIsUtf8,
                             const std::vector<SimilarGroup>& groups, LineSink& sink,
                             const std::function<FileError()>& finish);

} // namespace lk
