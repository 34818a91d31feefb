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

// Shown when a command fails in a way no part of the program expected.
inline std::string UnexpectedErrorText(std::string_view reason)
{
    return "Unerwarteter Fehler:\n\n" + std::string(reason) + "\n\nDer Befehl wurde abgebrochen.";
}

} // namespace lk
