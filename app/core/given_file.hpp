// A list named to the window outside its open dialog: on the command line
// (the desktop's "Öffnen mit") or dropped on the window.
#pragma once

#include <optional>
#include <string>

namespace lk {

// Why the file at path cannot be the chosen list, as the message the user
// reads: "Datei nicht gefunden! (ist ein Ordner)" when there is no such file,
// with the reason as the command line names it (a folder, a pipe, a hidden
// file, nothing, a refused look-up), the read failure with its reason when
// it cannot be opened for reading. Nothing when it can be chosen.
std::optional<std::string> GivenFileProblem(const std::string& path);

} // namespace lk
