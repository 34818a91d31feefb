// The key rules of a run in one short line, shown under the window's options
// so that nobody starts a run with a rule they have forgotten.
#pragma once

#include "filter/options.hpp"

#include <string>

namespace lk {

// The rules beyond the designed options that options turns on, e.g.
// "Regeln: abgeglichen mit 2 anderen Listen: „sperre.csv“, „alt.txt“ ·
// Kopfzeile · Spalten Name, PLZ · ä = ae · ohne Leerzeichen am Rand · es
// bleibt die letzte Zeile" (the other lists by their file names; one alone:
// "abgeglichen mit „sperre.csv“"); empty when none is on.
std::string RulesSummary(const FilterOptions& options);

} // namespace lk
