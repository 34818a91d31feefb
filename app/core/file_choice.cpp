/*
 * Runs the file choice. AskFileName fills an OpenFileRequest from the current label and asks the
 * dialog. ChooseFile stores a picked path on the host, then sets the start button from the label
 * and Busy.
 */
#include "app/core/file_choice.hpp"

#include <exception>

namespace lk {

void SetStartEnabled(FileChoiceHost& host, bool enabled)
{
    host.SetStartEnabled(enabled);
}

void UpdateStartButton(FileChoiceHost& host)
{
    SetStartEnabled(host, host.FileLabel() != kNoFile && !host.Busy());
}

std::string AskFileName(const std::string& path, OpenFileDialog& dialog,
                        const std::string& startFolder)
{
    OpenFileRequest request;
    // With "(kein)" the dialog starts in startFolder; otherwise the current path is preset and
    // initialFolder stays empty.
    if (path == kNoFile) {
        request.initialFolder = startFolder;
    } else {
        request.fileName = path;
    }
    request.title = std::string(kOpenDialogTitle);
    request.filter = std::string(kOpenDialogFilter);
    request.fileMustExist = true;
    try {
        // A cancel (nullopt) yields the empty text, the same as a failing dialog.
        return dialog.Ask(request).value_or(std::string());
    } catch (const std::exception&) {
        // A dialog that fails counts as cancelled.
        return {};
    }
}

bool ChooseFile(FileChoiceHost& host, OpenFileDialog& dialog, const std::string& startFolder)
{
    const std::string picked = AskFileName(host.FileLabel(), dialog, startFolder);
    // An empty answer leaves the label, and so the previous file, unchanged.
    if (!picked.empty()) {
        host.SetFileLabel(picked);
    }
    UpdateStartButton(host);
    return !picked.empty();
}

} // namespace lk
