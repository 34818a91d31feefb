// Texts of the main window that the user reads.
#pragma once

#include <string>
#include <string_view>

namespace lk {

inline constexpr std::string_view kProgramTitle = "Listenkamm";

// The question "&Ende" asks while a run is under way.
inline constexpr std::string_view kEndQuestion =
    "Warnung: Listenkamm bearbeitet zurzeit Ihre Daten! Wollen Sie das Programm wirklich jetzt "
    "schon beenden?";

// Esc during a run asks this; "Ja" stops the run and keeps the program open.
inline constexpr std::string_view kStopQuestion = "Lauf abbrechen? Die Datei bleibt unverändert.";

// Dropping several files, a folder or no local file on the window.
inline constexpr std::string_view kOneListAtATime =
    "Listenkamm filtert eine Liste auf einmal. Bitte ziehen Sie genau eine Datei auf das "
    "Fenster.";

// Shown when a command fails in a way no part of the program expected.
inline std::string UnexpectedErrorText(std::string_view reason)
{
    return "Unerwarteter Fehler:\n\n" + std::string(reason) + "\n\nDer Befehl wurde abgebrochen.";
}

} // namespace lk
