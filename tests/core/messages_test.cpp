/*
 * Checks the German texts that ReportMessage builds from a RunReport and a list path for each
 * RunOutcome, together with LoneLfNote, EmptyLinesNote, ByteSizeText, ReplaceBackupQuestion and
 * the separator table. ReportOf fills one fixed report so that expected texts can be written out
 * in full, and each test then changes single fields. NoteSpot::Apart asks for the message without
 * the sentences that otherwise follow it; LoneLfNote and EmptyLinesNote return some of these
 * separately. Failure texts give the system error in words, for example EACCES as "Zugriff
 * verweigert".
 */
#include "filter/messages.hpp"
#include "filter/separators.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace lk {
namespace {

RunReport ReportOf(RunOutcome outcome, int error = 0)
{
    RunReport report;
    report.outcome = outcome;
    report.systemError = error;
    report.entries = 3;
    report.duplicates = 2;
    report.options.multiColumn = true;
    report.options.separatorCode = ';';
    report.linesDone = 16; // the separator is missing in line 17
    report.lineStart = "Müller Hans, Köln…";
    report.folder = "/home/anna";
    return report;
}

// Each outcome but Stopped must yield a message. Written carries the Information icon and every
// failure carries Critical.
TEST(ReportMessage, EveryOutcomeHasItsTextAndIcon)
{
    // On success the backup is named by file name alone ("kunden.txt.BAK"), while the failure
    // texts name it with its full path.
    const std::string path = "/home/anna/kunden.txt";
    struct Case
    {
        RunOutcome outcome;
        int error;
        MessageIcon icon;
        std::string text;
    };
    // Most failure texts end with "Es wurde nichts verändert." BackupFailed and WriteFailed
    // instead say the list is unchanged. NoRoom without room figures falls back to the system
    // error of the intermediate files.
    const std::vector<Case> cases = {
        {RunOutcome::Written, 0, MessageIcon::Information,
         "Fertig: Die Datei \"/home/anna/kunden.txt\" wurde komplett gefiltert.\n\nAktueller "
         "Status: 3 Einträge insgesamt, 2 Doubletten gefunden und entfernt.\n\nDas Original "
         "liegt in \"kunden.txt.BAK\"."},
        {RunOutcome::FileMissing, ENOENT, MessageIcon::Critical, "Datei nicht gefunden!"},
        {RunOutcome::SeparatorMissing, 0, MessageIcon::Critical,
         "Warnung:\n\nSie haben als Tabellentyp mehrspaltig angegeben. Aber in Zeile 17 der "
         "angegebenen Tabelle (\"Müller Hans, Köln…\") wurde das vereinbarte "
         "Spaltentrennzeichen \"Semikolon\" nicht gefunden.\n\nDie Verarbeitung wird daher "
         "abgebrochen, um Ihnen Gelegenheit zur Überprüfung zu geben."},
        {RunOutcome::ReadFailed, EACCES, MessageIcon::Critical,
         "Fehler:\n\nDie Datei \"/home/anna/kunden.txt\" konnte nicht gelesen werden (Zugriff "
         "verweigert).\n\nEs wurde nichts verändert."},
        {RunOutcome::OutOfMemory, ENOMEM, MessageIcon::Critical,
         "Fehler:\n\nFür die Datei \"/home/anna/kunden.txt\" reicht der Arbeitsspeicher nicht "
         "aus.\n\nEs wurde nichts verändert."},
        {RunOutcome::CountOverflow, 0, MessageIcon::Critical,
         "Fehler:\n\nDie Datei \"/home/anna/kunden.txt\" enthält mehr als 2147483647 Einträge "
         "oder Doubletten. So viele kann das Programm nicht zählen.\n\nEs wurde nichts "
         "verändert."},
        {RunOutcome::BackupFailed, EACCES, MessageIcon::Critical,
         "Fehler:\n\nVon den ungefilterten Daten konnte keine Sicherungskopie "
         "\"/home/anna/kunden.txt.BAK\" angelegt werden (Zugriff verweigert). Die Liste ist "
         "unverändert."},
        {RunOutcome::WriteFailed, ENOSPC, MessageIcon::Critical,
         "Fehler:\n\nDie Datei \"/home/anna/kunden.txt\" mit den gefilterten Daten kann nicht "
         "auf den Datenträger geschrieben werden (kein Platz mehr auf dem Datenträger). Die Liste "
         "ist unverändert."},
        {RunOutcome::Locked, EWOULDBLOCK, MessageIcon::Critical,
         "Fehler:\n\nDie Datei \"/home/anna/kunden.txt\" wird gerade von einem anderen "
         "Filterlauf bearbeitet.\n\nEs wurde nichts verändert."},
        {RunOutcome::Changed, 0, MessageIcon::Critical,
         "Fehler:\n\nDie Datei \"/home/anna/kunden.txt\" wurde während des Filterns von einem "
         "anderen Programm geändert.\n\nEs wurde nichts verändert."},
        {RunOutcome::FolderRefused, EROFS, MessageIcon::Critical,
         "Fehler:\n\nDie Datei \"/home/anna/kunden.txt\" kann nicht gefiltert werden: Der "
         "Ordner \"/home/anna\" nimmt keine neue Datei auf (Datenträger ist schreibgeschützt)."
         "\n\nEs wurde nichts verändert."},
        {RunOutcome::NoRoom, ENOSPC, MessageIcon::Critical,
         "Fehler:\n\nDie Datei \"/home/anna/kunden.txt\" ist zu groß für den Arbeitsspeicher "
         "und wird daher in Teilen gefiltert. Die Zwischendateien im Ordner \"/home/anna\" "
         "konnten nicht geschrieben werden (kein Platz mehr auf dem Datenträger).\n\nEs wurde "
         "nichts verändert."},
    };
    // has_value is asserted first because the two checks after it dereference the optional.
    for (const Case& c : cases) {
        const std::optional<Message> message = ReportMessage(ReportOf(c.outcome, c.error), path);
        ASSERT_TRUE(message.has_value()) << c.text;
        EXPECT_EQ(message->text, c.text);
        EXPECT_EQ(message->icon, c.icon) << c.text;
    }
    // A stopped run produces no message at all, so the caller shows nothing.
    EXPECT_FALSE(ReportMessage(ReportOf(RunOutcome::Stopped), path).has_value());

    // The command line says why a file is not found; a list behind a link has
    // its backup beside the file itself.
    RunReport missing = ReportOf(RunOutcome::FileMissing, EISDIR);
    // missingReason is set by the caller and replaces the system error in the parentheses, even
    // though EISDIR is given here.
    missing.missingReason = "ist ein Ordner";
    EXPECT_EQ(ReportMessage(missing, path)->text, "Datei nicht gefunden! (ist ein Ordner)");
    RunReport linked = ReportOf(RunOutcome::BackupFailed, ENAMETOOLONG);
    // A filePath that differs from the path puts the backup beside filePath, and it is then named
    // in full. ENAMETOOLONG is rendered as "Dateiname zu lang".
    linked.filePath = "/srv/listen/kunden.txt";
    EXPECT_EQ(ReportMessage(linked, path)->text,
              "Fehler:\n\nVon den ungefilterten Daten konnte keine Sicherungskopie "
              "\"/srv/listen/kunden.txt.BAK\" angelegt werden (Dateiname zu lang). Die Liste ist "
              "unverändert.");
    // An older backup, which the failed run left as it was, is named where
    // there is one.
    test::TempDir dir;
    // The wording depends on whether list + ".BAK" exists on disk, which dir.write creates here.
    // That is why these cases use a real file in a temporary folder instead of the fixed path.
    const std::string list = dir.file("kunden.txt");
    dir.write("kunden.txt.BAK", "alt\n");
    RunReport backupFailed = ReportOf(RunOutcome::BackupFailed, EACCES);
    EXPECT_EQ(ReportMessage(backupFailed, list)->text,
              "Fehler:\n\nVon den ungefilterten Daten konnte keine Sicherungskopie \"" + list +
                  ".BAK\" angelegt werden (Zugriff verweigert). Die Liste und die ältere "
                  "Sicherungskopie sind unverändert.");
    // With an older backup in place, the WriteFailed text also names that backup by its full path
    // and says it is unchanged.
    RunReport writeFailed = ReportOf(RunOutcome::WriteFailed, ENOSPC);
    EXPECT_EQ(ReportMessage(writeFailed, list)->text,
              "Fehler:\n\nDie Datei \"" + list +
                  "\" mit den gefilterten Daten kann nicht auf den Datenträger geschrieben werden "
                  "(kein Platz mehr auf dem Datenträger). Die Liste und die ältere "
                  "Sicherungskopie \"" +
                  list + ".BAK\" sind unverändert.");

    // Found out before a run in parts: the room it needs and the room there is.
    RunReport noRoom = ReportOf(RunOutcome::NoRoom, ENOSPC);
    // The room needed is 3 GiB and the room free is 700 MiB; ByteSizeText renders them as "3,0 GB"
    // and "700 MB". These figures replace the system error text of the plain NoRoom case.
    noRoom.roomNeeded = uint64_t{3} << 30;
    noRoom.roomFree = uint64_t{700} << 20;
    EXPECT_EQ(ReportMessage(noRoom, path)->text,
              "Fehler:\n\nDie Datei \"/home/anna/kunden.txt\" ist zu groß für den "
              "Arbeitsspeicher und wird daher in Teilen gefiltert. Dafür fehlt auf dem "
              "Datenträger des Ordners \"/home/anna\" der Platz: nötig sind etwa 3,0 GB, frei "
              "sind 700 MB.\n\nEs wurde nichts verändert.");
}

// Faults in a list whose entries are to be removed name that list instead of the main one. Each
// text still holds a blank line between its parts. Only substrings are checked, because the fixed
// report otherwise differs per outcome.
TEST(ReportMessage, OtherListsAreNamedInTheirFaultsAndCountedAfterTheCounts)
{
    const std::string path = "kunden.txt";
    const std::string other = "/home/anna/sperrliste.csv";
    // Every report gets otherList, missingReason and missingColumn set together, so each expected
    // substring also shows which of these fields its outcome uses. ColumnMissing, for instance,
    // takes the column number 2.
    const auto text = [&](RunOutcome outcome, int error = 0) {
        RunReport report = ReportOf(outcome, error);
        report.otherList = other;
        report.missingReason = "ist ein Ordner";
        report.missingColumn = 2;
        return ReportMessage(report, path)->text;
    };
    const std::pair<RunOutcome, std::string> cases[] = {
        {RunOutcome::OtherMissing,
         "Die Liste \"/home/anna/sperrliste.csv\", deren Einträge entfernt werden sollen, wurde "
         "nicht gefunden (ist ein Ordner)."},
        {RunOutcome::OtherNotFile, "\"/home/anna/sperrliste.csv\" ist keine Liste, deren Einträge "
                                   "entfernt werden können (ist ein Ordner)."},
        {RunOutcome::OtherNotText, "Die Datei \"/home/anna/sperrliste.csv\", deren Einträge "
                                   "entfernt werden sollen, sieht nicht wie eine Textliste aus"},
        {RunOutcome::OtherIsList,
         "\"/home/anna/sperrliste.csv\" ist die Liste \"kunden.txt\" selbst."},
        {RunOutcome::OtherIsBackup,
         "\"/home/anna/sperrliste.csv\" ist die Sicherungskopie der Liste \"kunden.txt\"."},
        {RunOutcome::SeparatorMissing,
         "Aber in Zeile 17 der Liste \"/home/anna/sperrliste.csv\", deren Einträge entfernt "
         "werden sollen (\"Müller Hans, Köln…\"), wurde das vereinbarte Spaltentrennzeichen "
         "\"Semikolon\" "
         "nicht gefunden."},
        {RunOutcome::ColumnMissing,
         "Als Schlüssel ist Spalte 2 angegeben. Aber Zeile 17 der Liste "
         "\"/home/anna/sperrliste.csv\", deren Einträge entfernt werden sollen (\"Müller Hans, "
         "Köln…\"), hat weniger Spalten."},
        {RunOutcome::ColumnUnknown,
         "Die Kopfzeile der Datei \"/home/anna/sperrliste.csv\" hat keine Spalte"},
    };
    // The message is built again for the failure output, which then shows the whole text that
    // lacked the substring.
    for (const auto& [outcome, says] : cases) {
        EXPECT_NE(text(outcome).find(says), std::string::npos) << text(outcome);
        EXPECT_NE(text(outcome).find("\n\n"), std::string::npos);
    }
    // A name two columns share: both are named, with their numbers.
    RunReport shared = ReportOf(RunOutcome::ColumnUnknown);
    // The unknown name "mail" matches header names regardless of case and surrounding blanks.
    // Column 1 ("Mail") and column 3 (" MAIL ") both match, so the text lists both with one-based
    // numbers and their header text as written, and asks for a number.
    shared.unknownColumn = "mail";
    shared.headerNames = {"Mail", "Name", " MAIL ", "Ort"};
    EXPECT_EQ(
        ReportMessage(shared, "/home/anna/kunden.csv")->text,
        "Fehler:\n\nIn der Kopfzeile der Datei \"/home/anna/kunden.csv\" heißen mehrere "
        "Spalten \"mail\": Spalte 1 (\"Mail\") und Spalte 3 (\" MAIL \"). Welche gemeint ist, "
        "lässt sich nicht sagen; bitte die Spalte mit ihrer Nummer angeben.\n\nEs wurde "
        "nichts verändert.");
    // This outcome includes the system error in words, like the main list's ReadFailed.
    EXPECT_NE(text(RunOutcome::OtherUnreadable, EACCES)
                  .find("konnte nicht gelesen werden (Zugriff verweigert)"),
              std::string::npos)
        << text(RunOutcome::OtherUnreadable, EACCES);

    // After the counts, in digits, only for a run with other lists.
    RunReport report = ReportOf(RunOutcome::Written);
    // This baseline has no excludeLists, so no sentence about other lists appears.
    const std::string done = ReportMessage(report, path, NoteSpot::Apart)->text;
    EXPECT_EQ(done.find("anderen Liste"), std::string::npos);
    // Once excludeLists is not empty the sentence is always added, even for 0 lines found. 1 takes
    // the singular and 0 and 12 take the plural. A written run uses the past tense after the
    // counts; a preview uses the present tense right after "würden entfernt."
    report.options.excludeLists = {other};
    for (const auto& [found, sentence] :
         {std::pair<int32_t, std::string>{0, " 0 Zeilen standen in anderen Listen."},
          {1, " 1 Zeile stand in einer anderen Liste."},
          {12, " 12 Zeilen standen in anderen Listen."}}) {
        report.found = found;
        // The outcome is reset on each pass because the preview check below leaves it at
        // Previewed.
        report.outcome = RunOutcome::Written;
        EXPECT_EQ(ReportMessage(report, path, NoteSpot::Apart)->text, done + sentence);
        report.outcome = RunOutcome::Previewed;
        EXPECT_NE(ReportMessage(report, path)
                      ->text.find(found == 1
                                      ? "würden entfernt. 1 Zeile steht in einer anderen Liste."
                                      : "würden entfernt. " + std::to_string(found) +
                                            " Zeilen stehen in anderen Listen."),
                  std::string::npos);
    }
}

// Lines kept as their key columns hold nothing: after the counts, naming
// the key columns as the person named them, only when there were any.
TEST(ReportMessage, LinesWithoutAKeyAreCountedAfterTheCounts)
{
    // The key columns are set, but noKeyLines is still zero, so the baseline text must have no
    // sentence about lines without a key.
    RunReport report = ReportOf(RunOutcome::Written);
    report.options.keyColumns = {"E-Mail"};
    const std::string done = ReportMessage(report, "k.csv", NoteSpot::Apart)->text;
    EXPECT_EQ(done.find("ohne Eintrag"), std::string::npos) << "none: no sentence";
    // Named columns appear in „“ quotes, and numbered ones as "Spalte n" with leading zeros
    // dropped ("04" gives Spalte 4). Several columns are joined with commas and "und" before the
    // last. The tense follows the outcome: "wurden" for Written and "werden" for Previewed.
    const struct
    {
        std::vector<std::string> columns;
        uint64_t lines;
        std::string written;
        std::string previewed;
    } cases[] = {
        {{"E-Mail"},
         2,
         " 2 Zeilen ohne Eintrag in „E-Mail“ wurden behalten.",
         " 2 Zeilen ohne Eintrag in „E-Mail“ werden behalten."},
        {{"E-Mail"},
         1,
         " 1 Zeile ohne Eintrag in „E-Mail“ wurde behalten.",
         " 1 Zeile ohne Eintrag in „E-Mail“ wird behalten."},
        {{"Name", "Vorname"},
         3,
         " 3 Zeilen ohne Eintrag in „Name“ und „Vorname“ wurden behalten.",
         " 3 Zeilen ohne Eintrag in „Name“ und „Vorname“ werden behalten."},
        {{"2", "Ort", "04"},
         5,
         " 5 Zeilen ohne Eintrag in Spalte 2, „Ort“ und Spalte 4 wurden behalten.",
         " 5 Zeilen ohne Eintrag in Spalte 2, „Ort“ und Spalte 4 werden behalten."},
    };
    for (const auto& c : cases) {
        report.options.keyColumns = c.columns;
        report.noKeyLines = c.lines;
        report.outcome = RunOutcome::Written;
        EXPECT_EQ(ReportMessage(report, "k.csv", NoteSpot::Apart)->text, done + c.written);
        report.outcome = RunOutcome::Previewed;
        // Without NoteSpot::Apart the preview message still ends with this sentence, which is why
        // only its ending is checked.
        const std::string previewed = ReportMessage(report, "k.csv")->text;
        EXPECT_TRUE(previewed.ends_with(c.previewed)) << previewed;
    }
    // After the lines found in other lists.
    report.options.excludeLists = {"sperre.csv"};
    report.options.keyColumns = {"E-Mail"};
    report.found = 1;
    report.noKeyLines = 2;
    report.outcome = RunOutcome::Written;
    EXPECT_TRUE(ReportMessage(report, "k.csv", NoteSpot::Apart)
                    ->text.ends_with(" 1 Zeile stand in einer anderen Liste. 2 Zeilen ohne "
                                     "Eintrag in „E-Mail“ wurden behalten."));
}

// Sizes are always rounded up. Below 1 GiB they are shown in whole MiB: 1 byte is 1 MB, kMb + 1 is
// 2 MB, kGb - 1 is 1024 MB, and 0 stays 0 MB. From 1 GiB they are shown in tenths of a GiB with a
// decimal comma, so kGb + 1 is 1,1 GB and kGb * 3 / 2 is exactly 1,5 GB.
TEST(ReportMessage, SizesAreRoundedUpInMegabytesOrTenthsOfGigabytes)
{
    constexpr uint64_t kMb = uint64_t{1} << 20;
    constexpr uint64_t kGb = uint64_t{1} << 30;
    struct Case
    {
        uint64_t bytes;
        const char* text;
    };
    for (const Case& c :
         {Case{0, "0 MB"}, Case{1, "1 MB"}, Case{kMb, "1 MB"}, Case{kMb + 1, "2 MB"},
          Case{kGb - 1, "1024 MB"}, Case{kGb, "1,0 GB"}, Case{kGb + 1, "1,1 GB"},
          Case{kGb * 3 / 2, "1,5 GB"}, Case{kGb * 16, "16,0 GB"}}) {
        EXPECT_EQ(ByteSizeText(c.bytes), c.text) << c.bytes;
    }
}

// With loneLfs set, the default message puts the note last, after the original's location, each
// part separated by a blank line. NoteSpot::Apart drops both the location sentence and the note.
// LoneLfNote returns the note alone, with the count and the first line taken from the report.
TEST(ReportMessage, LfsAloneInACrLfListAddANoteToTheWindowsMessageOnly)
{
    const std::string path = "/home/anna/kunden.txt";
    const std::string done = "Fertig: Die Datei \"/home/anna/kunden.txt\" wurde komplett "
                             "gefiltert.\n\nAktueller Status: 3 Einträge insgesamt, 2 Doubletten "
                             "gefunden und entfernt.";
    const std::string note =
        "Hinweis: Die Zeilen der Datei enden mit CR LF, doch 4-mal steht ein LF allein, zuerst in "
        "Zeile 17. Ein LF allein beendet keine Zeile: Was davor und danach steht, wurde als eine "
        "Zeile verglichen.";
    const std::string original = "Das Original liegt in \"kunden.txt.BAK\".";
    RunReport report = ReportOf(RunOutcome::Written);
    report.loneLfs = 4;
    report.firstLoneLfLine = 17;
    EXPECT_EQ(ReportMessage(report, path)->text, done + "\n\n" + original + "\n\n" + note);
    EXPECT_EQ(ReportMessage(report, path, NoteSpot::Apart)->text, done);
    EXPECT_EQ(LoneLfNote(report), note);

    // loneLfs is still 4 here, yet a run that did not finish gets no note.
    report.outcome = RunOutcome::SeparatorMissing;
    EXPECT_FALSE(LoneLfNote(report).has_value()) << "only a finished run has a note";
    // With loneLfs left at zero, neither the message nor LoneLfNote carries the note.
    EXPECT_EQ(ReportMessage(ReportOf(RunOutcome::Written), path)->text, done + "\n\n" + original);
    EXPECT_FALSE(LoneLfNote(ReportOf(RunOutcome::Written)).has_value());
}

// Percent signs, quotes, backslashes, non-ASCII letters and a literal backslash-n must appear
// exactly as given, with no format expansion or escaping. Position 8 is just after "Fertig: ".
TEST(ReportMessage, PathsShowExactlyAsTheyAre)
{
    for (const std::string path : {"/tmp/100%2 Rabatt.txt", "/tmp/\"Zitat\" und \\Rück\\strich.txt",
                                   "/tmp/Grüße aus Köln.txt", "/tmp/%1%10.txt", "/tmp/a\\nb.txt"}) {
        const auto done = ReportMessage(ReportOf(RunOutcome::Written), path);
        EXPECT_EQ(done->text.find("Die Datei \"" + path + "\" wurde komplett"), 8u) << path;
        EXPECT_NE(done->text.find("Status: 3 Einträge insgesamt, 2 Doubletten"), std::string::npos)
            << path;
        const auto failed = ReportMessage(ReportOf(RunOutcome::WriteFailed), path);
        EXPECT_NE(failed->text.find("Die Datei \"" + path + "\" mit den"), std::string::npos)
            << path;
        const auto noBackup = ReportMessage(ReportOf(RunOutcome::BackupFailed), path);
        EXPECT_NE(noBackup->text.find("Sicherungskopie \"" + path + ".BAK\" angelegt"),
                  std::string::npos)
            << path;
    }
}

// Each table entry's germanName, looked up from the report's separatorCode, must appear in the
// SeparatorMissing text.
TEST(ReportMessage, NamesTheSeparatorTheRunUsed)
{
    for (const SeparatorInfo& separator : kSeparators) {
        RunReport report = ReportOf(RunOutcome::SeparatorMissing);
        report.options.separatorCode = separator.code();
        const std::string text = ReportMessage(report, "x")->text;
        EXPECT_NE(text.find("Spaltentrennzeichen \"" + std::string(separator.germanName) + "\""),
                  std::string::npos)
            << text;
    }
}

// The table order and codes are fixed as tab, comma, semicolon, colon, space, each with its ASCII
// code. SeparatorByCode finds every entry and returns nullopt for any other code. For an unknown
// code such as '|', SeparatorDisplayName falls back to the decimal code, "124". The default
// separator is tab.
TEST(Separators, OneTableForTheWindowAndTheCommandLine)
{
    struct Case
    {
        const char* german;
        const char* english;
        int32_t code;
    };
    const Case expected[] = {{"Tabulator", "tab", 9},
                             {"Komma", "comma", 44},
                             {"Semikolon", "semicolon", 59},
                             {"Doppelpunkt", "colon", 58},
                             {"Leerzeichen", "space", 32}};
    ASSERT_EQ(kSeparators.size(), std::size(expected));
    for (size_t i = 0; i < kSeparators.size(); ++i) {
        const Case& c = expected[i];
        EXPECT_EQ(kSeparators[i].germanName, c.german);
        EXPECT_EQ(kSeparators[i].englishName, c.english);
        EXPECT_EQ(kSeparators[i].code(), c.code);
        EXPECT_EQ(SeparatorByCode(c.code)->germanName, c.german);
        EXPECT_EQ(SeparatorDisplayName(c.code), c.german);
    }
    EXPECT_EQ(kDefaultSeparator.code(), 9);
    EXPECT_FALSE(SeparatorByCode('|').has_value());
    EXPECT_EQ(SeparatorDisplayName('|'), "124");
}

} // namespace
} // namespace lk

namespace lk {
namespace {

// After the two sentences of "Fertig" the window says what else went and
// where the list lies as it was; the command line notes only the empty lines.
TEST(ReportMessage, TheWindowsFinalMessageTellsTheEmptyLinesAndWhereTheOriginalIs)
{
    // The baseline is the Apart form: only the "Fertig" and status sentences, which every case
    // below must start with.
    const std::string path = "/home/anna/kunden.txt";
    const std::string done =
        ReportMessage(ReportOf(RunOutcome::Written), path, NoteSpot::Apart)->text;
    struct Case
    {
        uint64_t emptyLines;
        std::string filePath; // where links led; empty for the path itself
        std::string added;
        std::optional<std::string> note; // on the command line
    };
    // Zero empty lines add no empty-lines sentence and give no note. A filePath equal to the path
    // still names the backup by file name alone, so only a different filePath is named in full. 1
    // takes the singular "wurde 1 leere Zeile".
    const Case cases[] = {
        {0, "", "Das Original liegt in \"kunden.txt.BAK\".", std::nullopt},
        {1, path, "Dazu wurde 1 leere Zeile entfernt. Das Original liegt in \"kunden.txt.BAK\".",
         "Dazu wurde 1 leere Zeile entfernt."},
        {12345, "",
         "Dazu wurden 12345 leere Zeilen entfernt. Das Original liegt in \"kunden.txt.BAK\".",
         "Dazu wurden 12345 leere Zeilen entfernt."},
        // The backup lies beside the file the link leads to: named in full.
        {2, "/srv/listen/kunden.txt",
         "Dazu wurden 2 leere Zeilen entfernt. Das Original liegt in "
         "\"/srv/listen/kunden.txt.BAK\".",
         "Dazu wurden 2 leere Zeilen entfernt."},
    };
    for (const Case& c : cases) {
        RunReport report = ReportOf(RunOutcome::Written);
        report.emptyLines = c.emptyLines;
        report.filePath = c.filePath;
        // In the window the empty-lines sentence comes before the original's location, in the same
        // paragraph. The Apart form leaves both out, and EmptyLinesNote returns that sentence
        // alone for the command line.
        EXPECT_EQ(ReportMessage(report, path)->text, done + "\n\n" + c.added);
        EXPECT_EQ(ReportMessage(report, path, NoteSpot::Apart)->text, done);
        EXPECT_EQ(EmptyLinesNote(report), c.note);
        // A preview removes nothing, so it has no empty-lines note even with emptyLines set.
        report.outcome = RunOutcome::Previewed;
        EXPECT_FALSE(EmptyLinesNote(report).has_value()) << "only a written run has the note";
    }
}

// Before a run replaces an older backup the window names both files with
// their dates, says what each holds where it knows, and that "Nein" keeps
// everything.
TEST(ReportMessage, TheBackupQuestionNamesBothFilesWithTheirDates)
{
    // Setting TZ to UTC and calling tzset makes the local times in the question come out the same
    // on every machine. This changes the time zone for the rest of the test process.
    setenv("TZ", "UTC", 1);
    tzset();
    BackupReplacement replacement;
    replacement.backupPath = "/home/anna/kunden.txt.BAK";
    replacement.backupModified = 1797142542; // 13 December 2026, 06:15:42 UTC
    replacement.listPath = "/home/anna/kunden.txt";
    replacement.listModified = 1797229800; // 14 December 2026, 06:30 UTC
    // Times are shown to the minute as day.month.year and hours:minutes, and the backup's seconds
    // are dropped rather than rounded. The list is described as it is now, and the text ends by
    // saying that "Nein" leaves everything as it is.
    EXPECT_EQ(ReplaceBackupQuestion(replacement),
              "Es gibt bereits eine Sicherungskopie \"/home/anna/kunden.txt.BAK\" vom "
              "13.12.2026, 06:15 Uhr. Beim Filtern wird die Datei \"/home/anna/kunden.txt\", wie "
              "sie jetzt ist (Stand 14.12.2026, 06:30 Uhr), zur neuen Sicherungskopie; die "
              "bisherige Sicherungskopie geht dabei verloren.\n\nTrotzdem filtern? Mit „Nein“ "
              "bleibt alles, wie es ist.");
    // For a list the window has already filtered, the question is worded the other way round: the
    // backup holds the unfiltered version, and that is what would be lost.
    replacement.filteredByTheWindow = true;
    EXPECT_EQ(ReplaceBackupQuestion(replacement),
              "Die Datei \"/home/anna/kunden.txt\" wurde bereits gefiltert (Stand 14.12.2026, "
              "06:30 Uhr). Ihre ungefilterte Fassung liegt in der Sicherungskopie "
              "\"/home/anna/kunden.txt.BAK\" vom 13.12.2026, 06:15 Uhr. Beim erneuten Filtern "
              "wird die gefilterte Fassung zur neuen Sicherungskopie; die ungefilterte geht dabei "
              "verloren.\n\nTrotzdem filtern? Mit „Nein“ bleibt alles, wie es ist.");
}

} // namespace
} // namespace lk
