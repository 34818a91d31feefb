// Choosing the list file and keeping the start button in step with the choice.
// The host keeps the chosen file and shows it on its file label; "(kein)"
// means none.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lk {

inline constexpr std::string_view kNoFile = "(kein)";
inline constexpr std::string_view kOpenDialogTitle =
    "Bitte wählen Sie die zu öffnende Textliste ...";
// The usual text lists first, then every file. On Linux the pattern "*.*"
// would hide every name without a dot, so the pattern is "*".
inline constexpr std::string_view kOpenDialogFilter =
    "Textlisten (*.txt *.csv *.tsv *.lst);;Alle Dateien (*)";

// The window parts the file choice works on.
class FileChoiceHost
{
public:
    virtual ~FileChoiceHost() = default;
    virtual std::string FileLabel() const = 0;
    virtual void SetFileLabel(const std::string& text) = 0;
    // Sets the enabled state of the start button, nothing else.
    virtual void SetStartEnabled(bool enabled) = 0;
    // True while a filter run is under way.
    virtual bool Busy() const = 0;
};

// What the open dialog is asked to show.
struct OpenFileRequest
{
    std::string title;
    std::string filter;                       // "description (pattern ...)", ";;" between
    std::optional<std::string> initialFolder; // set only when no file is chosen
    std::string fileName;                     // preset file name (a full path), or empty
    bool fileMustExist = true;                // only an existing file in an existing folder
};

// The system's open-file dialog.
class OpenFileDialog
{
public:
    virtual ~OpenFileDialog() = default;
    // Shows the dialog modally. Returns the full path of the picked file, or
    // nothing when the user cancelled.
    virtual std::optional<std::string> Ask(const OpenFileRequest& request) = 0;
};

// Enables the start button exactly when a file is chosen, and never while a
// run is under way (a run started now would run nested inside that one).
void UpdateStartButton(FileChoiceHost& host);

// Sets the start button; Busy is not looked at.
void SetStartEnabled(FileChoiceHost& host, bool enabled);

// Asks for a file. path is the current caption of the file label; while no
// file is chosen the dialog opens in startFolder. Returns the picked file's
// full path, or the empty text when the user cancelled or the dialog failed.
std::string AskFileName(const std::string& path, OpenFileDialog& dialog,
                        const std::string& startFolder);

// The "&Pfad" command: asks for a file, makes a picked one the chosen file and
// updates the start button whatever the answer was. True when a file was picked.
bool ChooseFile(FileChoiceHost& host, OpenFileDialog& dialog, const std::string& startFolder);

} // namespace lk
