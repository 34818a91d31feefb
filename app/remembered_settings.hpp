// What the window remembers from one start to the next: the options with the
// key rules, the rules each list has for its own columns, and the folder of
// the last chosen list. Kept with QSettings in the user's configuration
// folder ($XDG_CONFIG_HOME, else ~/.config), in Tannwerk/Listenkamm.conf.
#pragma once

#include "filter/options.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QSettings;

namespace lk::gui {

struct RememberedOptions
{
    bool multiColumn = false;
    bool caseSensitive = false;
    int32_t separatorCode = 9; // the character code of the separator list's entry
    // What counts as the same entry ("&Regeln…") on every list: only
    // ignoreBlanks, foldUmlauts, ignoreAccents, ignorePunctuation and keep.
    // The rest of the rules belongs to one list (ListRules).
    FilterOptions rules;
};

// The rules that name what one list holds, its columns and what it is
// matched against: they mean nothing on another list, and there they would
// remove what nobody meant to remove.
struct ListRules
{
    bool header = false;
    std::vector<std::string> keyColumns;
    std::vector<std::string> excludeLists; // the other lists

    bool empty() const { return !header && keyColumns.empty() && excludeLists.empty(); }
    bool operator==(const ListRules&) const = default;
};

// The list rules of options, and options with the list rules of rules.
ListRules ListRulesOf(const FilterOptions& options);
void SetListRules(FilterOptions& options, const ListRules& rules);

class RememberedSettings
{
public:
    RememberedSettings();
    ~RememberedSettings();
    RememberedSettings(const RememberedSettings&) = delete;
    RememberedSettings& operator=(const RememberedSettings&) = delete;

    // The designed start values when nothing has been remembered yet.
    RememberedOptions Options() const;
    void SetOptions(const RememberedOptions& options);

    // The rules remembered for the list at path, known by where it lives
    // (links followed); nothing when none are. The most recently set are
    // kept for the last kRememberedLists lists; empty rules are forgotten.
    static constexpr int kRememberedLists = 200;
    std::optional<ListRules> RulesOfList(const std::string& path) const;
    void SetRulesOfList(const std::string& path, const ListRules& rules);

    // The folder of the last chosen list, ending with '/'; empty when none.
    std::string LastFolder() const;
    void SetLastFolder(const std::string& folder);

private:
    std::unique_ptr<QSettings> settings_;
};

// The folder part of a path, ending with '/'; empty for a bare name.
std::string FolderOf(const std::string& path);

} // namespace lk::gui
