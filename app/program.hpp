// Start-up of the desktop program.
#pragma once

#include <QStringList>

#include <optional>
#include <string>

class QApplication;

namespace lk::gui {

// Names the program, loads Qt's German translations (dialogs and message boxes
// speak German whatever the system's language) and sets the program icon.
// Returns false when the translations could not be loaded.
bool SetUpApplication(QApplication& app);

// The list named on the command line: "listenkamm [DATEI]", as the desktop
// starts the program for "Öffnen mit". --help and --version answer and end
// the program; an unknown option or more than one file says why on stderr
// and ends it with exit code 1. Call after SetUpApplication.
std::optional<std::string> ListFromCommandLine(const QStringList& arguments);

} // namespace lk::gui
