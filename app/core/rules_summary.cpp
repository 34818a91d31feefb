/*
 * Builds the one-line rules summary from a FilterOptions. Each rule that is on adds one part, in a
 * fixed order: other lists, header, key columns, umlaut folding, ignored characters, keep rule.
 * The parts are joined with " · " after "Regeln: ", and the local helper Joined does every join,
 * so no rules on gives an empty string.
 */
#include "app/core/rules_summary.hpp"

#include "kobaltsammlung/paths.hpp"

#include <vector>

namespace lk {
namespace {

// Puts between before each part except the first, so {"a","b"} with ", " gives "a, b". While text
// is still empty no separator is added, so an empty first part makes the next one come without it;
// no parts give "".
std::string Joined(const std::vector<std::string>& parts, const std::string& between)
{
    std::string text;
    for (const std::string& part : parts) {
        text += text.empty() ? part : between + part;
    }
    return text;
}

} // namespace

std::string RulesSummary(const FilterOptions& options)
{
    std::vector<std::string> parts;
    // The other lists first, and their count before their names: what stays
    // in view where the line is cut short is what removes other lines.
    if (!options.excludeLists.empty()) {
        std::vector<std::string> names;
        for (const std::string& path : options.excludeLists) {
            names.push_back("„" + std::string(BaseName(path)) + "“");
        }
        // One list shows only its quoted file name, while two give "abgeglichen mit 2 anderen
        // Listen: „a“, „b“".
        const size_t others = names.size();
        parts.push_back(
            "abgeglichen mit " +
            (others == 1 ? std::string() : std::to_string(others) + " anderen Listen: ") +
            Joined(names, ", "));
    }
    if (options.header) {
        parts.emplace_back("Kopfzeile");
    }
    if (!options.keyColumns.empty()) {
        parts.push_back((options.keyColumns.size() == 1 ? "Spalte " : "Spalten ") +
                        Joined(options.keyColumns, ", "));
    }
    if (options.foldUmlauts) {
        parts.emplace_back("ä = ae");
    }
    std::vector<std::string> ignored;
    if (options.ignoreBlanks) {
        ignored.emplace_back("Leerzeichen");
    }
    if (options.ignoreAccents) {
        ignored.emplace_back("Akzente");
    }
    if (options.ignorePunctuation) {
        ignored.emplace_back("Satzzeichen");
    }
    if (!ignored.empty()) {
        parts.push_back("ohne " + Joined(ignored, ", "));
    }
    // A keep rule other than Last or UniqueOnly adds no part.
    if (options.keep == KeepRule::Last) {
        parts.emplace_back("es bleibt die letzte Zeile");
    } else if (options.keep == KeepRule::UniqueOnly) {
        parts.emplace_back("nur einmalige Einträge");
    }
    return parts.empty() ? std::string() : "Regeln: " + Joined(parts, " · ");
}

} // namespace lk
