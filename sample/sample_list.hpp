// The hidden command that writes a random sample list with planted duplicates
// into the program folder and makes it the chosen file.
#pragma once

#include "filter/messages.hpp"
#include "kobaltsammlung/files.hpp"
#include "sample/random.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lk {

inline constexpr std::string_view kSampleListName = "BeispielListe.txt";
inline constexpr int32_t kSampleLineCount = 3000;

namespace messages {

inline constexpr std::string_view kSampleListWriteFailed =
    "Fehler:\n\nDie Beispielliste \"%1\" konnte nicht geschrieben werden (%2).";

} // namespace messages

// One line of the list, CR LF included: name@domain.suffix TAB word TAB word
// TAB word. Draws the six field lengths first (name 3-11, domain 4-6, suffix
// 2-4, words 13-31, each round(r * span + minimum)), then the letters field by
// field from left to right.
std::string MakeSampleLine(RandomSource& random);

// The whole list: 3000 generated lines. After each line one draw below 0.1f
// sets the line aside; a second draw below 0.01f appends everything set aside
// so far as a block of copies, and only then a third draw below 0.9f empties
// the set-aside lines again. Every line beyond the 3000 is a copy of an earlier
// one.
std::string BuildSampleList(RandomSource& random);

// Where the list goes in a folder: the folder, '/' and "BeispielListe.txt".
std::string SampleListPath(const std::string& folder);

struct SampleListWrite
{
    std::string path;
    FileError error;
};

// Builds a list and writes it to the folder, replacing an older one even when
// it is read-only. Reseeds the source first. For the command-line tool and
// tests; the window uses WriteSampleList.
SampleListWrite WriteSampleListTo(const std::string& folder, RandomSource& random);
SampleListWrite WriteSampleListTo(const std::string& folder);

// What the command needs from the main window. The names and signatures match
// those of FileChoiceHost, so the window can implement both with one set of
// functions.
class SampleListHost
{
public:
    virtual ~SampleListHost() = default;
    virtual void Beep() = 0;
    virtual void SetStartEnabled(bool enabled) = 0;
    // Sets the caption of the file label, which makes the path the chosen file.
    virtual void SetFileLabel(const std::string& path) = 0;
    // Enables "&Start" when a file is chosen and no run is under way.
    virtual void UpdateStartButton() = 0;
    // A modal message with an OK button.
    virtual void ShowMessage(const std::string& text, MessageIcon icon) = 0;
};

// The command: beep, disable "&Start", write the list to the folder, make it
// the chosen file, update "&Start", beep. When the list cannot be written, the
// label stays as it was, "&Start" returns to the state the label gives, a
// critical message names the path and the reason, and the closing beep is left
// out. Returns true when the list was written.
bool WriteSampleList(SampleListHost& host, const std::string& folder, RandomSource& random);

// Reads an environment variable; nullopt when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;

// Tells whether the program may create files in a folder.
using FolderCheck = std::function<bool(const std::string& folder)>;

// access(W_OK) on the folder.
bool FolderWritable(const std::string& folder);

// The user's documents folder, ending with '/', as `xdg-user-dir DOCUMENTS`
// gives it: XDG_DOCUMENTS_DIR from user-dirs.dirs in $XDG_CONFIG_HOME (else in
// ~/.config), with "$HOME" expanded; the home folder when that entry is
// missing, malformed or names no existing folder. The home folder is $HOME,
// else the one in the user database.
std::string DocumentsFolder(const EnvironmentLookup& environment);
std::string DocumentsFolder();

// The command for an installed program: writes into the program folder when
// it may be written there, else - and also when writing there is refused
// (EACCES, EPERM, EROFS) - into the documents folder. The label then shows
// the path in the documents folder; nothing else changes.
bool WriteSampleList(SampleListHost& host, const std::string& programFolder,
                     const std::string& documentsFolder, const FolderCheck& writable,
                     RandomSource& random);

// The same in the program folder, falling back to the user's documents
// folder, with a generator seeded from the time of day.
bool WriteSampleList(SampleListHost& host);

} // namespace lk
