// The message texts of a filter run, as templates for FormatMessageText.
#pragma once

#include <string_view>

namespace lk::messages {

inline constexpr std::string_view kFileNotFound = "Datei nicht gefunden!";

inline constexpr std::string_view kSeparatorMissing =
    "Warnung:\\n\\nSie haben als Tabellentyp mehrspaltig angegeben. Aber in zumindest einer Zeile "
    "der angegebenen Tabelle wurde das vereinbarte Spaltentrennzeichen \\h%1\\h nicht gefunden."
    "\\n\\nDie Verarbeitung wird daher abgebrochen, um Ihnen Gelegenheit zur Überprüfung zu geben.";

inline constexpr std::string_view kDone =
    "Fertig: Die Datei \\h%1\\h wurde komplett gefiltert.\\n\\nAktueller Status: %2 Einträge "
    "insgesamt, %3 Doubletten gefunden und entfernt.";

inline constexpr std::string_view kBackupFailed =
    "Fehler:\\n\\nVon den ungefilterten Daten konnte keine Sicherungskopie angelegt werden."
    "\\n\\nDas Programm wird daher jetzt beendet.";

inline constexpr std::string_view kWriteFailed =
    "Fehler:\\n\\nDie Datei mit den gefilterten Daten kann nicht auf den Datenträger geschrieben "
    "werden. Es liegt jedoch noch eine Sicherung der Daten in Form der Datei \\h%1\\h vor."
    "\\n\\nDas Programm wird daher jetzt beendet.";

// Failures for which the original program had no words of its own. Each ends
// the run with the file untouched.
inline constexpr std::string_view kReadFailed =
    "Fehler:\\n\\nDie Datei \\h%1\\h konnte nicht gelesen werden (%2).\\n\\nEs wurde nichts "
    "verändert.";

inline constexpr std::string_view kOutOfMemory =
    "Fehler:\\n\\nFür die Datei \\h%1\\h reicht der Arbeitsspeicher nicht aus.\\n\\nEs wurde "
    "nichts verändert.";

inline constexpr std::string_view kCountOverflow =
    "Fehler:\\n\\nDie Datei \\h%1\\h enthält mehr als 2147483647 Einträge oder Doubletten. So "
    "viele kann das Programm nicht zählen.\\n\\nEs wurde nichts verändert.";

} // namespace lk::messages
