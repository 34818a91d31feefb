// What the window remembers from one start to the next: the options with the
// key rules, and the folder of the last chosen list. Kept with QSettings in the user's
// configuration folder ($XDG_CONFIG_HOME, else ~/.config), in
// Tannwerk/Listenkamm.conf.
#pragma once

#include "filter/options.hpp"

#include <cstdint>
#include <memory>
#include <string>

class QSettings;

namespace lk::gui {

struct RememberedOptions
{
    bool multiColumn = false;
    bool caseSensitive = false;
    int32_t separatorCode = 9; // the character code of the separator list's entry
    // What counts as the same entry ("&Regeln…"): only keyColumns, header,
    // ignoreBlanks, foldUmlauts, ignoreAccents, ignorePunctuation, keep and
    // the other lists (excludeLists).
    FilterOptions rules;
};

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

    // The folder of the last chosen list, ending with '/'; empty when none.
    std::string LastFolder() const;
    void SetLastFolder(const std::string& folder);

private:
    std::unique_ptr<QSettings> settings_;
};

// The folder part of a path, ending with '/'; empty for a bare name.
std::string FolderOf(const std::string& path);

} // namespace lk::gui
