// Start-up of the desktop program.
#pragma once

class QApplication;

namespace lk::gui {

// Names the program, loads Qt's German translations (dialogs and message boxes
// speak German whatever the system's language) and sets the program icon.
// Returns false when the translations could not be loaded.
bool SetUpApplication(QApplication& app);

} // namespace lk::gui
