// The German texts of the search for similar entries, for the window and the
// command line alike.
#pragma once

#include "filter/messages.hpp"
#include "filter/similar/similar_list.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace lk {
namespace messages {

// %1 the list.
inline constexpr std::string_view kNoSimilar =
    "In der Datei \"%1\" wurden keine ähnlichen Einträge gefunden.";

// %1 the list, %2 the groups, %3 their lines.
inline constexpr std::string_view kSimilarFound =
    "In der Datei \"%1\" wurden %2 Gruppen ähnlicher Einträge mit zusammen %3 Zeilen gefunden.";
inline constexpr std::string_view kOneSimilarGroup =
    "In der Datei \"%1\" wurde eine Gruppe ähnlicher Einträge mit %3 Zeilen gefunden.";

// %1 how many groups have more than 50 lines.
inline constexpr std::string_view kTooGeneralGroups =
    "%1 davon haben mehr als 50 Zeilen und sind wohl zu allgemein.";

// %1 the list, %2 its size, %3 the size that fits.
inline constexpr std::string_view kTooLargeForSimilar =
    "Fehler:\n\nDie Datei \"%1\" (%2) ist zu groß, um darin ähnliche Einträge zu suchen: Der "
    "Arbeitsspeicher reicht für Listen bis etwa %3.\n\nEs wurde nichts verändert.";

// %1 the file of groups, %2 the reason.
inline constexpr std::string_view kSimilarNotSaved =
    "Fehler:\n\nDie Gruppen ähnlicher Einträge konnten nicht in \"%1\" geschrieben werden (%2).";

// "Übernehmen" on a list that is no longer the one searched: %1 the list.
inline constexpr std::string_view kSimilarListChanged =
    "Fehler:\n\nDie Datei \"%1\" wurde seit der Suche nach ähnlichen Einträgen verändert. "
    "Die Zeilennummern der Gruppen gelten nur für die Liste, wie sie durchsucht wurde; bitte "
    "suchen Sie erneut.\n\nEs wurde nichts verändert.";

} // namespace messages

// What a search tells the user about the list at path: its groups, that it
// found none, or why it failed. Nothing for a search that was stopped.
std::optional<Message> SimilarMessage(const SimilarList& list, const std::string& path);

} // namespace lk
