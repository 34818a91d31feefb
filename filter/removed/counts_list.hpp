// How often the repeated keys of a run occur, as a list of its own:
// "Anzahl;Zeile;Inhalt", then one line per key with its first line. It is
// written as the numbered removed lines are, in the list's own encoding and
// line end, so that the two open alike.
#pragma once

#include "filter/keep/key_groups.hpp"
#include "filter/removed/saved_list.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lk {

inline constexpr std::string_view kCountsHeader = "Anzahl;Zeile;Inhalt";

// Writes the heading and, for each of counts in its order, "count;line;"
// and the key's first line from text, into sink in the list's own encoding,
// behind its mark when it has one. Every line ends with lineEnd, the list's
// line end, as in the filtered list. The sink may hold the bytes it is given
// by reference: finish is called while they are all still there, and its
// answer returned. Refuses (ESTALE) a key whose first line text does not
// hold, without calling finish.
FileError WriteKeyCounts(const ListText& text, LineEnd lineEnd, const std::vector<KeyCount>& counts,
                         LineSink& sink, const std::function<FileError()>& finish);

// Writes the counts of source to target, as SaveRemovedLines writes removed
// lines (where, how safely, with which permissions).
FileError SaveKeyCounts(const FilteredSource& source, LineEnd lineEnd,
                        const std::vector<KeyCount>& counts, const std::string& target,
                        std::optional<RemovedListAccess> access = std::nullopt);

} // namespace lk
