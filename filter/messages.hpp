// The German texts that the window and the command line show for a run, and
// how a run's report becomes one of them. Templates hold plain line breaks
// and the placeholders %1 .. %3; a filled-in value is never searched again,
// so a path shows exactly as it is.
#pragma once

#include "filter/backup/undo.hpp"
#include "filter/run.hpp"

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lk {

enum class MessageIcon
{
    Critical,    // failures and warnings
    Information, // results and hints
};

struct Message
{
    std::string text; // lines separated by '\n'
    MessageIcon icon = MessageIcon::Critical;
};

namespace messages {

inline constexpr std::string_view kFileNotFound = "Datei nicht gefunden!";

// With the reason: a folder, a device, a hidden file, a name it may not look up.
inline constexpr std::string_view kFileNotFoundBecause = "Datei nicht gefunden! (%1)";

inline constexpr std::string_view kSeparatorMissing =
    "Warnung:\n\nSie haben als Tabellentyp mehrspaltig angegeben. Aber in Zeile %2 der "
    "angegebenen Tabelle (\"%3\") wurde das vereinbarte Spaltentrennzeichen \"%1\" nicht "
    "gefunden."
    "\n\nDie Verarbeitung wird daher abgebrochen, um Ihnen Gelegenheit zur Überprüfung zu geben.";

// A key column a line does not reach: %1 the column, %2 the line, %3 its start.
inline constexpr std::string_view kColumnMissing =
    "Warnung:\n\nAls Schlüssel ist Spalte %1 angegeben. Aber Zeile %2 der angegebenen Tabelle "
    "(\"%3\") hat weniger Spalten."
    "\n\nDie Verarbeitung wird daher abgebrochen, um Ihnen Gelegenheit zur Überprüfung zu geben.";

// A key column's name the header lacks: %1 the name, %2 the header's names, %3 the list.
inline constexpr std::string_view kColumnUnknown =
    "Fehler:\n\nDie Kopfzeile der Datei \"%3\" hat keine Spalte \"%1\". Ihre Spalten heißen: "
    "%2.\n\nEs wurde nichts verändert.";

// A key column's name that several of the header's columns have: %1 the name
// as given, %2 those columns ("Spalte 2 ("Mail") und Spalte 5 ("mail")"), %3
// the file.
inline constexpr std::string_view kColumnShared =
    "Fehler:\n\nIn der Kopfzeile der Datei \"%3\" heißen mehrere Spalten \"%1\": %2. Welche "
    "gemeint ist, lässt sich nicht sagen; bitte die Spalte mit ihrer Nummer angeben.\n\nEs "
    "wurde nichts verändert.";

// A chosen line to remove the list does not have: %1 the list, %2 the
// line, %3 how many lines the list has.
inline constexpr std::string_view kLineMissing =
    "Fehler:\n\nZeile %2 soll entfernt werden, aber die Datei \"%1\" hat nur %3 Zeilen."
    "\n\nEs wurde nichts verändert.";

// A chosen line that no longer holds what it held when it was chosen: %1
// the list, %2 the line, %3 its start then, %4 its start now.
inline constexpr std::string_view kLineChanged =
    "Fehler:\n\nZeile %2 der Datei \"%1\" lautet nicht mehr \"%3\" wie beim Auswählen, "
    "sondern \"%4\". Die Liste wurde seither verändert, und die Zeilennummern gelten nur für "
    "die Liste, wie sie beim Auswählen war.\n\nEs wurde nichts verändert.";

// An other list's line without its key: %1 the separator or the column,
// %2 the line, %3 its start, %4 the other list.
inline constexpr std::string_view kOtherSeparatorMissing =
    "Warnung:\n\nSie haben als Tabellentyp mehrspaltig angegeben. Aber in Zeile %2 der Liste "
    "\"%4\", deren Einträge entfernt werden sollen (\"%3\"), wurde das vereinbarte "
    "Spaltentrennzeichen \"%1\" nicht gefunden."
    "\n\nDie Verarbeitung wird daher abgebrochen, um Ihnen Gelegenheit zur Überprüfung zu geben.";

inline constexpr std::string_view kOtherColumnMissing =
    "Warnung:\n\nAls Schlüssel ist Spalte %1 angegeben. Aber Zeile %2 der Liste \"%4\", deren "
    "Einträge entfernt werden sollen (\"%3\"), hat weniger Spalten."
    "\n\nDie Verarbeitung wird daher abgebrochen, um Ihnen Gelegenheit zur Überprüfung zu geben.";

// An other list that cannot be taken: %1 the other list, %2 the reason.
inline constexpr std::string_view kOtherMissing =
    "Fehler:\n\nDie Liste \"%1\", deren Einträge entfernt werden sollen, wurde nicht gefunden "
    "(%2).\n\nEs wurde nichts verändert.";

inline constexpr std::string_view kOtherNotFile =
    "Fehler:\n\n\"%1\" ist keine Liste, deren Einträge entfernt werden können (%2).\n\nEs "
    "wurde nichts verändert.";

inline constexpr std::string_view kOtherUnreadable =
    "Fehler:\n\nDie Liste \"%1\", deren Einträge entfernt werden sollen, konnte nicht gelesen "
    "werden (%2).\n\nEs wurde nichts verändert.";

inline constexpr std::string_view kOtherNotText =
    "Fehler:\n\nDie Datei \"%1\", deren Einträge entfernt werden sollen, sieht nicht wie eine "
    "Textliste aus: Sie enthält Null-Bytes, wie ein Arbeitsblatt, ein PDF-Dokument oder ein "
    "Programm.\n\nEs wurde nichts verändert.";

// %1 the other list, %2 the list.
inline constexpr std::string_view kOtherIsList =
    "Fehler:\n\n\"%1\" ist die Liste \"%2\" selbst. Was in ihr steht, kann nicht aus ihr "
    "entfernt werden; dafür ist das Filtern nach Doubletten da.\n\nEs wurde nichts verändert.";

inline constexpr std::string_view kOtherIsBackup =
    "Fehler:\n\n\"%1\" ist die Sicherungskopie der Liste \"%2\". Sie wird beim Filtern "
    "ersetzt und kann daher nicht als Liste dienen, deren Einträge entfernt werden.\n\nEs wurde "
    "nichts verändert.";

inline constexpr std::string_view kDone =
    "Fertig: Die Datei \"%1\" wurde komplett gefiltert.\n\nAktueller Status: %2 Einträge "
    "insgesamt, %3 Doubletten gefunden und entfernt.";

// kDone and kPreviewed of a run that removed the lines a person chose by
// number: %1 the list, %2 the lines removed, %3 the entries kept.
inline constexpr std::string_view kChosenDone =
    "Fertig: Aus der Datei \"%1\" wurden %2 ausgewählte Zeilen entfernt.\n\nAktueller "
    "Status: %3 Einträge insgesamt.";
inline constexpr std::string_view kChosenDoneOne =
    "Fertig: Aus der Datei \"%1\" wurde %2 ausgewählte Zeile entfernt.\n\nAktueller "
    "Status: %3 Einträge insgesamt.";
inline constexpr std::string_view kChosenPreviewed =
    "Probelauf: Die Datei \"%1\" wurde geprüft und nicht verändert.\n\nErgebnis: %3 "
    "Einträge insgesamt, %2 ausgewählte Zeilen würden entfernt.";
inline constexpr std::string_view kChosenPreviewedOne =
    "Probelauf: Die Datei \"%1\" wurde geprüft und nicht verändert.\n\nErgebnis: %3 "
    "Einträge insgesamt, %2 ausgewählte Zeile würde entfernt.";

// Added to kDone and kPreviewed when lines were taken out as they stand in
// other lists: %1 how many.
inline constexpr std::string_view kFoundInOthers = "%1 Zeilen standen in anderen Listen.";
inline constexpr std::string_view kFoundInOthersOne = "%1 Zeile stand in einer anderen Liste.";
inline constexpr std::string_view kFoundInOthersPreviewed = "%1 Zeilen stehen in anderen Listen.";
inline constexpr std::string_view kFoundInOthersPreviewedOne =
    "%1 Zeile steht in einer anderen Liste.";

// Added to kDone and kPreviewed when lines stay because their key columns
// hold nothing: %1 how many, %2 the key columns (see KeyColumnsText).
inline constexpr std::string_view kNoKeyKept = "%1 Zeilen ohne Eintrag in %2 wurden behalten.";
inline constexpr std::string_view kNoKeyKeptOne = "%1 Zeile ohne Eintrag in %2 wurde behalten.";
inline constexpr std::string_view kNoKeyKeptPreviewed =
    "%1 Zeilen ohne Eintrag in %2 werden behalten.";
inline constexpr std::string_view kNoKeyKeptPreviewedOne =
    "%1 Zeile ohne Eintrag in %2 wird behalten.";

// Added to kDone when a CR LF list holds LFs alone.
inline constexpr std::string_view kLoneLf =
    "Hinweis: Die Zeilen der Datei enden mit CR LF, doch %1-mal steht ein LF allein, zuerst in "
    "Zeile %2. Ein LF allein beendet keine Zeile: Was davor und danach steht, wurde als eine "
    "Zeile verglichen.";

// Added to kDone in the window, what the user cannot see otherwise: the empty
// lines dropped besides the duplicates (%1 their number; none: no sentence;
// the command line notes it on stderr) and where the list lies as it was
// before the run (%1 the backup).
inline constexpr std::string_view kEmptyLinesDropped = "Dazu wurden %1 leere Zeilen entfernt.";
inline constexpr std::string_view kEmptyLineDropped = "Dazu wurde %1 leere Zeile entfernt.";
inline constexpr std::string_view kOriginalIn = "Das Original liegt in \"%1\".";

// Both name the file and the system's reason: %1 the backup, %2 the reason,
// %3 (write) the list. Neither run changed anything; an older backup is
// named only where there is one.
inline constexpr std::string_view kBackupFailed =
    "Fehler:\n\nVon den ungefilterten Daten konnte keine Sicherungskopie \"%1\" angelegt werden "
    "(%2). Die Liste und die ältere Sicherungskopie sind unverändert.";
inline constexpr std::string_view kBackupFailedListAlone =
    "Fehler:\n\nVon den ungefilterten Daten konnte keine Sicherungskopie \"%1\" angelegt werden "
    "(%2). Die Liste ist unverändert.";

inline constexpr std::string_view kWriteFailed =
    "Fehler:\n\nDie Datei \"%3\" mit den gefilterten Daten kann nicht auf den Datenträger "
    "geschrieben werden (%2). Die Liste und die ältere Sicherungskopie \"%1\" sind "
    "unverändert.";
inline constexpr std::string_view kWriteFailedListAlone =
    "Fehler:\n\nDie Datei \"%3\" mit den gefilterten Daten kann nicht auf den Datenträger "
    "geschrieben werden (%2). Die Liste ist unverändert.";

// A run that found nothing to remove and left the file as it was: %1 the
// file, %2 the entries.
inline constexpr std::string_view kUnchanged =
    "Fertig: Die Datei \"%1\" wurde komplett gefiltert.\n\nEs gab nichts zu entfernen: %2 "
    "Einträge, keine Doubletten, keine leeren Zeilen. Die Datei wurde nicht verändert.";

inline constexpr std::string_view kPreviewed =
    "Probelauf: Die Datei \"%1\" wurde geprüft und nicht verändert.\n\nErgebnis: %2 Einträge "
    "insgesamt, %3 Doubletten würden entfernt.";

// Failures that end the run with the file untouched.
inline constexpr std::string_view kReadFailed =
    "Fehler:\n\nDie Datei \"%1\" konnte nicht gelesen werden (%2).\n\nEs wurde nichts verändert.";

inline constexpr std::string_view kNotText =
    "Fehler:\n\nDie Datei \"%1\" sieht nicht wie eine Textliste aus: Sie enthält Null-Bytes, "
    "wie ein Arbeitsblatt, ein PDF-Dokument oder ein Programm.\n\nEs wurde nichts verändert.";

inline constexpr std::string_view kOutOfMemory =
    "Fehler:\n\nFür die Datei \"%1\" reicht der Arbeitsspeicher nicht aus.\n\nEs wurde nichts "
    "verändert.";

inline constexpr std::string_view kCountOverflow =
    "Fehler:\n\nDie Datei \"%1\" enthält mehr als 2147483647 Einträge oder Doubletten. So viele "
    "kann das Programm nicht zählen.\n\nEs wurde nichts verändert.";

// Looking at, saving and taking back what a run removed.
inline constexpr std::string_view kShowRemovedButton = "Entfernte Zeilen &anzeigen…";

inline constexpr std::string_view kReviewTitle = "Entfernte Zeilen – %1";

// Beside the search field of the window of removed lines.
inline constexpr std::string_view kSearchHits = "%1 Treffer";
inline constexpr std::string_view kSearchNoHits = "Keine Zeile enthält „%1“";

inline constexpr std::string_view kReviewUnavailable =
    "Die entfernten Zeilen können nicht gezeigt werden:\n\nDie Sicherungskopie \"%1\" fehlt "
    "oder wurde seit dem Filtern verändert.";

inline constexpr std::string_view kSaveOverList =
    "Die entfernten Zeilen können nicht in die Liste selbst oder ihre Sicherungskopie "
    "geschrieben werden.\n\nBitte wählen Sie einen anderen Dateinamen.";

inline constexpr std::string_view kSaveRemovedFailed =
    "Fehler:\n\nDie entfernten Zeilen konnten nicht in die Datei \"%1\" geschrieben werden "
    "(%2).";

// Written before the list is touched: %1 the list, %2 the file, %3 the reason.
inline constexpr std::string_view kRemovedNotSaved =
    "Fehler:\n\nDie entfernten Zeilen der Datei \"%1\" konnten nicht in die Datei \"%2\" "
    "geschrieben werden (%3).\n\nEs wurde nichts verändert.";

// The same for the counts of repeated keys (--counts).
inline constexpr std::string_view kCountsNotSaved =
    "Fehler:\n\nDie Häufigkeiten der Datei \"%1\" konnten nicht in die Datei \"%2\" "
    "geschrieben werden (%3).\n\nEs wurde nichts verändert.";

inline constexpr std::string_view kUndoQuestion =
    "Soll das Filtern rückgängig gemacht werden?\n\nDie ungefilterte Sicherung \"%2\" tritt "
    "wieder an die Stelle der Datei \"%1\". Die gefilterte Liste wird dafür als \"%2\" "
    "aufbewahrt; ein erneutes Rückgängigmachen stellt sie wieder her.";

// The question of the next undo, once the unfiltered list is back under its
// name and the backup holds the filtered one.
inline constexpr std::string_view kUndoAgainQuestion =
    "Soll das Filtern wiederhergestellt werden?\n\nDie gefilterte Liste, zurzeit als \"%2\" "
    "aufbewahrt, tritt wieder an die Stelle der Datei \"%1\". Die ungefilterte Liste wird dafür "
    "wieder als Sicherung \"%2\" aufbewahrt; ein erneutes Rückgängigmachen stellt sie wieder "
    "her.";

inline constexpr std::string_view kUndone =
    "Rückgängig gemacht: Die Datei \"%1\" und ihre Sicherungskopie \"%2\" haben die Namen "
    "getauscht.\n\nUnter \"%1\" liegt jetzt, was zuvor in \"%2\" lag, und umgekehrt; ein "
    "erneutes Rückgängigmachen tauscht sie zurück.";

inline constexpr std::string_view kUndoNoBackup =
    "Rückgängig machen nicht möglich:\n\nZur Datei \"%1\" gibt es keine Sicherungskopie "
    "\"%2\".";

inline constexpr std::string_view kUndoNotRegular =
    "Rückgängig machen nicht möglich:\n\n\"%1\" oder \"%2\" ist keine gewöhnliche Datei."
    "\n\nEs wurde nichts verändert.";

// The list (%1) or the backup (%2) is not the file the run left.
inline constexpr std::string_view kUndoChanged =
    "Rückgängig machen nicht möglich:\n\nDie Datei \"%1\" wurde seit dem Filtern verändert."
    "\n\nEs wurde nichts verändert.";

inline constexpr std::string_view kUndoBackupChanged =
    "Rückgängig machen nicht möglich:\n\nDie Sicherungskopie \"%2\" wurde seit dem Filtern "
    "verändert.\n\nEs wurde nichts verändert.";

// Only the command line meets a backup without a record; the window
// remembers its run.
inline constexpr std::string_view kUndoNoRecord =
    "Rückgängig machen nicht möglich:\n\nZur Sicherungskopie \"%2\" ist nicht aufgezeichnet, "
    "was der Filterlauf hinterlassen hat; sie stammt wohl von einer älteren Version oder einem "
    "anderen Programm. Ob \"%1\" oder \"%2\" seither verändert wurde, lässt sich daher nicht "
    "prüfen.\n\nEs wurde nichts verändert. Mit --force werden die beiden Dateien trotzdem "
    "getauscht.";

inline constexpr std::string_view kUndoSameFile =
    "Rückgängig machen nicht möglich:\n\n\"%1\" und \"%2\" sind zwei Namen derselben Datei; "
    "ein Tausch würde nichts ändern.\n\nEs wurde nichts verändert.";

// %1 the file held: the list or its backup.
inline constexpr std::string_view kUndoLocked =
    "Rückgängig machen nicht möglich:\n\nDie Datei \"%1\" wird gerade von einem anderen "
    "Filterlauf bearbeitet.\n\nEs wurde nichts verändert.";

inline constexpr std::string_view kUndoFailed =
    "Fehler:\n\nDie Datei \"%1\" konnte nicht aus der Sicherungskopie \"%2\" "
    "wiederhergestellt werden (%3).\n\nEs wurde nichts verändert.";

inline constexpr std::string_view kLocked =
    "Fehler:\n\nDie Datei \"%1\" wird gerade von einem anderen Filterlauf bearbeitet."
    "\n\nEs wurde nichts verändert.";

// The window's own window of similar entries holds the list (%1).
inline constexpr std::string_view kLockedBySimilarWindow =
    "Fehler:\n\nDie Datei \"%1\" ist im Fenster \"Ähnliche Einträge\" dieses Programms "
    "geöffnet. Solange es offen ist, bleibt sie, wie sie war; bitte das Fenster zuerst "
    "schließen.\n\nEs wurde nichts verändert.";

inline constexpr std::string_view kChanged =
    "Fehler:\n\nDie Datei \"%1\" wurde während des Filterns von einem anderen Programm "
    "geändert.\n\nEs wurde nichts verändert.";

// %2 the folder, %3 the reason.
inline constexpr std::string_view kFolderRefused =
    "Fehler:\n\nDie Datei \"%1\" kann nicht gefiltert werden: Der Ordner \"%2\" nimmt keine "
    "neue Datei auf (%3).\n\nEs wurde nichts verändert.";

// A list larger than the memory is filtered in parts, with temporary files
// beside it. %2 the folder; %3 the room needed and free, or the reason.
inline constexpr std::string_view kNoRoom =
    "Fehler:\n\nDie Datei \"%1\" ist zu groß für den Arbeitsspeicher und wird daher in Teilen "
    "gefiltert. Dafür fehlt auf dem Datenträger des Ordners \"%2\" der Platz: %3."
    "\n\nEs wurde nichts verändert.";

// On the window's progress bar while a list is filtered in parts: %1 the
// pass, %2 how many there are.
inline constexpr std::string_view kPassOnBar = "Durchgang %1/%2";

inline constexpr std::string_view kRoomNeeded = "nötig sind etwa %1, frei sind %2";

inline constexpr std::string_view kPartsNotWritten =
    "Fehler:\n\nDie Datei \"%1\" ist zu groß für den Arbeitsspeicher und wird daher in Teilen "
    "gefiltert. Die Zwischendateien im Ordner \"%2\" konnten nicht geschrieben werden (%3)."
    "\n\nEs wurde nichts verändert.";

// The window's question before a run that replaces an older backup: %1 the
// backup, %2 and %3 its date and time, %4 the list, %5 and %6 its date and
// time. What the two files hold is not known ...
inline constexpr std::string_view kReplaceBackup =
    "Es gibt bereits eine Sicherungskopie \"%1\" vom %2, %3 Uhr. Beim Filtern wird die Datei "
    "\"%4\", wie sie jetzt ist (Stand %5, %6 Uhr), zur neuen Sicherungskopie; die bisherige "
    "Sicherungskopie geht dabei verloren.\n\nTrotzdem filtern? Mit „Nein“ bleibt alles, wie es "
    "ist.";

// ... or the list is what a run of the window wrote, and the backup what that
// run left.
inline constexpr std::string_view kReplaceUnfilteredBackup =
    "Die Datei \"%4\" wurde bereits gefiltert (Stand %5, %6 Uhr). Ihre ungefilterte Fassung "
    "liegt in der Sicherungskopie \"%1\" vom %2, %3 Uhr. Beim erneuten Filtern wird die "
    "gefilterte Fassung zur neuen Sicherungskopie; die ungefilterte geht dabei verloren.\n\n"
    "Trotzdem filtern? Mit „Nein“ bleibt alles, wie es ist.";

} // namespace messages

// templateText with %1, %2 and %3 replaced by the values, in one scan.
std::string MessageText(std::string_view templateText, std::string_view value1 = {},
                        std::string_view value2 = {}, std::string_view value3 = {});

// Where the notes after "Fertig" go: into the message (the window), or apart
// from it (the command line writes the notes on LFs alone and on empty lines
// to stderr; where the original lies its help says: DATEI.BAK).
enum class NoteSpot
{
    InMessage,
    Apart,
};

// What a run's report says to the user about the list at path, as given.
// Nothing for a run that was stopped: the user asked for that.
std::optional<Message> ReportMessage(const RunReport& report, const std::string& path,
                                     NoteSpot noteSpot = NoteSpot::InMessage);

// The note on LFs alone in a CR LF list; nothing when the list has none or
// the run did not finish.
std::optional<std::string> LoneLfNote(const RunReport& report);

// The sentence on the empty lines a finished run dropped; nothing when it
// dropped none.
std::optional<std::string> EmptyLinesNote(const RunReport& report);

// The key columns as the user named them, for a message: "Spalte 2",
// "„Name“ und „Vorname“".
std::string KeyColumnsText(const std::vector<std::string>& columns);

// A number of bytes for a message: "730 MB", "1,5 GB".
std::string ByteSizeText(uint64_t bytes);

// What taking back the run on the list at path says to the user.
Message UndoMessage(const UndoReport& report, const std::string& path);

// What the window knows before a run replaces an older backup.
struct BackupReplacement
{
    std::string backupPath;
    std::time_t backupModified = 0; // last changed, shown in local time
    std::string listPath;
    std::time_t listModified = 0;
    // The list is what a run of this window wrote and the backup what that
    // run left there: the backup holds the list unfiltered. False when that
    // is not known.
    bool filteredByTheWindow = false;
};

// The window's question before a run that replaces an older backup.
std::string ReplaceBackupQuestion(const BackupReplacement& replacement);

} // namespace lk
