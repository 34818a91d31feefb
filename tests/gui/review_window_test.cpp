// The window of removed lines after a run, and its table model, under Qt's
// offscreen platform.
#include "app/review_window.hpp"
#include "filtered_list.hpp"
#include "form1_fixture.hpp"

#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using lk::MessageIcon;
using lk::RunReport;
using lk::gui::RemovedLinesModel;
using lk::gui::ReviewWindow;
using lk::test::Filtered;
using lk::test::TempDir;

namespace {

// Boxes that also answer the offer beside OK.
class OfferingBoxes final : public lk::test::FakeBoxes
{
public:
    // Each offer text passed to ShowOffering, in call order, so a test can check which button the
    // final message offered.
    QStringList offers;
    // What ShowOffering answers. It is false by default, so the offer is declined unless a test
    // sets it.
    bool takeOffer = false;
    // Records the offer, then goes through Show so the box also lands in the shown list like a
    // plain message, and answers with takeOffer.
    bool ShowOffering(QWidget* parent, const QString& text, MessageIcon icon,
                      const QString& offer) override
    {
        offers << offer;
        Show(parent, text, icon);
        return takeOffer;
    }
};

class FakeSaveDialog final : public lk::gui::SaveFileDialog
{
public:
    // Each proposed path, one per Ask call. A test can tell from its size whether the dialog was
    // opened.
    std::vector<std::string> proposed;
    // Returned by every Ask. Stays empty (cancelled) until a test sets it.
    std::optional<std::string> answer;
    std::optional<std::string> Ask(QWidget*, const std::string& p) override
    {
        proposed.push_back(p);
        return answer;
    }
};

const std::string kList = "Apfel\r\nBirne\r\n\r\nAPFEL\r\nbirne\r\nKiwi\r\nBirne\r\n";

// %1 takes the backup's path. Both tests that cut the backup short expect this exact text after
// Save.
const QString kSaveBackupChanged =
    QStringLiteral("Die entfernten Zeilen können nicht gespeichert werden:\n\nDie "
                   "Sicherungskopie \"%1\" wurde seit dem Filtern verändert.");

// Reads the display role as text. A cell with no data reads as an empty string, which the tests
// use for "no kept line" and "lost line".
QString Cell(const QAbstractItemModel& model, int row, int column)
{
    return model.data(model.index(row, column)).toString();
}

// Goes only up to the current rowCount, so after a search it lists just the rows the search left.
QStringList Column(const QAbstractItemModel& model, int column)
{
    QStringList values;
    for (int row = 0; row < model.rowCount(); ++row) {
        values << Cell(model, row, column);
    }
    return values;
}

} // namespace

// QTest runs these slots in declared order in one process, and all of them share the one settings
// directory set up in initTestCase.
class ReviewWindowTest : public QObject
{
    Q_OBJECT

    QTemporaryDir config_;

private slots:
    // Runs once before every other slot, so every QSettings created later, including the window's
    // remembered size, lands under the temporary directory.
    void initTestCase()
    {
        // The window remembers its size: never in the user's own settings.
        QVERIFY(config_.isValid());
        qputenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit());
    }

    void modelShowsEveryRemovedLine()
    {
        Filtered f(kList);
        RemovedLinesModel model(f.report.removed, f.Backup());
        QCOMPARE(model.rowCount(), 4);
        QCOMPARE(model.columnCount(), 3);
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Zeile"));
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Inhalt"));
        QCOMPARE(model.headerData(2, Qt::Horizontal).toString(),
                 QStringLiteral("Doublette von Zeile"));
        QCOMPARE(Column(model, 0), (QStringList{"3", "4", "5", "7"}));
        QCOMPARE(Column(model, 1), (QStringList{"(leere Zeile)", "APFEL", "birne", "Birne"}));
        QCOMPARE(Column(model, 2), (QStringList{"", "1", "2", "2"}));
    }

    // The list's own encoding: UTF-8 when the whole list is, else Windows-1252.
    void modelDecodesTheListsEncoding_data()
    {
        // Each row holds the raw bytes of a list whose second line repeats its first, so exactly
        // one line is removed.
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QString>("text");
        QTest::newRow("UTF-8") << QByteArray("Müller €\nmüller €\n") << QStringLiteral("müller €");
        // The UTF-16 case starts with a byte order mark and is built from the QString's code units
        // in the host's byte order, two bytes per unit.
        const QString utf16 = QStringLiteral("\uFEFFMüller €\r\nmüller €\r\n");
        QTest::newRow("UTF-16") << QByteArray(reinterpret_cast<const char*>(utf16.utf16()),
                                              utf16.size() * 2)
                                << QStringLiteral("müller €");
        QTest::newRow("Windows-1252")
            << QByteArray("M\xFCller \x80\nm\xFCller \x80 \x8A\x9F\nm\xFCller \x80 \x8A\x9F\n")
            << QStringLiteral("müller € ŠŸ");
    }
    void modelDecodesTheListsEncoding()
    {
        QFETCH(QByteArray, list);
        QFETCH(QString, text);
        Filtered f(list.toStdString());
        RemovedLinesModel model(f.report.removed, f.Backup());
        // In all three encodings exactly one line is removed, so row 0 is the only row to check.
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(Cell(model, 0, 1), text);
    }

    void searchKeepsTheMatchingRows_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("upper and lower case alike") << "BIRN" << QStringList{"5", "7"};
        QTest::newRow("one line") << "pfe" << QStringList{"4"};
        QTest::newRow("no line") << "Kiwi" << QStringList{};
        QTest::newRow("all again") << "" << QStringList{"3", "4", "5", "7"};
    }
    void searchKeepsTheMatchingRows()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, lines);
        Filtered f(kList);
        RemovedLinesModel model(f.report.removed, f.Backup());
        // A first search is replaced before it finishes, so only the latest SetSearch counts.
        // FinishSearch yields the filtered rows without waiting.
        model.SetSearch(QStringLiteral("x"));
        model.SetSearch(search);
        model.FinishSearch();
        QCOMPARE(Column(model, 0), lines);
    }

    void searchInAWindows1252List()
    {
        Filtered f("Stra\xDF"
                   "e\nSTRA\xDF"
                   "E\n\xC4pfel\n\xE4pfel\n");
        RemovedLinesModel model(f.report.removed, f.Backup());
        QCOMPARE(model.rowCount(), 2);
        model.SetSearch(QStringLiteral("ÄPF"));
        model.FinishSearch();
        QCOMPARE(Column(model, 0), QStringList{"4"});
        model.SetSearch(QStringLiteral("€")); // a character the list has none of
        model.FinishSearch();
        QCOMPARE(model.rowCount(), 0);
        // A character the list's encoding cannot represent finds no row; it matches nothing at all
        // rather than some other character.
        model.SetSearch(QStringLiteral("ж")); // a character Windows-1252 cannot hold
        model.FinishSearch();
        QCOMPARE(model.rowCount(), 0);
    }

    // Thousands of lines over several blocks of the line index.
    void modelReadsLinesFarApart()
    {
        std::string list;
        for (int i = 0; i < 5000; ++i) {
            list += "Eintrag " + std::to_string(i % 1500) + "\n";
        }
        Filtered f(list);
        RemovedLinesModel model(f.report.removed, f.Backup());
        QCOMPARE(model.rowCount(), 3500);
        QCOMPARE(Cell(model, 0, 0), QStringLiteral("1501"));
        QCOMPARE(Cell(model, 0, 1), QStringLiteral("Eintrag 0"));
        QCOMPARE(Cell(model, 3499, 0), QStringLiteral("5000"));
        QCOMPARE(Cell(model, 3499, 1), QStringLiteral("Eintrag 499"));
        QCOMPARE(Cell(model, 3499, 2), QStringLiteral("500"));
        QCOMPARE(model.TextOf(1025), QStringLiteral("Eintrag 1024"));
        model.SetSearch(QStringLiteral("eintrag 1499"));
        model.FinishSearch();
        QCOMPARE(Column(model, 0), (QStringList{"3000", "4500"}));
    }

    void windowShowsTheKeptLineOfTheSelectedRow()
    {
        Filtered f(kList);
        lk::test::FakeBoxes boxes;
        ReviewWindow w(f.report, f.path, f.Backup(), boxes);
        // The title carries the list's file name. Filtered writes its list as kunden.txt.
        QCOMPARE(w.windowTitle(), QStringLiteral("Entfernte Zeilen – kunden.txt"));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The window opens with the keyboard in the search field.
        QCOMPARE(QApplication::focusWidget(), w.SearchTXT);
        w.LinesTBL->selectRow(3);
        QCOMPARE(w.KeptLBL->text(),
                 QStringLiteral("Zeile 7 ist eine Doublette von Zeile 2: Birne"));
        w.LinesTBL->selectRow(0);
        QCOMPARE(w.KeptLBL->text(),
                 QStringLiteral("Zeile 3 ist leer und wiederholt keinen Eintrag."));

        // Typing in the search field filters once the typing pauses.
        QTest::keyClicks(w.SearchTXT, QStringLiteral("apf"));
        QTRY_COMPARE(w.Model().rowCount(), 1);
        QCOMPARE(Cell(w.Model(), 0, 1), QStringLiteral("APFEL"));
    }

    void linesFoundInAnOtherListNameItAndItsLine()
    {
        Filtered f(kList, "sperrliste.csv", "Kiwi\nMango\nbirne\n");
        lk::test::FakeBoxes boxes;
        ReviewWindow w(f.report, f.path, f.Backup(), boxes);
        const QAbstractItemModel& model = w.Model();
        QCOMPARE(Column(model, 0), (QStringList{"2", "3", "4", "5", "6", "7"}));
        QCOMPARE(Column(model, 2),
                 (QStringList{"in sperrliste.csv, Zeile 3", "", "1", "in sperrliste.csv, Zeile 3",
                              "in sperrliste.csv, Zeile 1", "in sperrliste.csv, Zeile 3"}));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.LinesTBL->selectRow(4);
        QCOMPARE(w.KeptLBL->text(), QStringLiteral("Zeile 6 steht in sperrliste.csv, Zeile 1."));
    }

    void windowKeysAndTabOrder()
    {
        Filtered f(kList);
        lk::test::FakeBoxes boxes;
        ReviewWindow w(f.report, f.path, f.Backup(), boxes);
        w.show();
        // Makes the window active so that Tab and the access keys reach it under the offscreen
        // platform.
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // Tab order from the search field, where focus starts: through the table, the check box
        // and the three buttons, and back to the search field.
        QWidget* expected[] = {w.LinesTBL, w.NumbersCHK, w.SaveBTN,
                               w.UndoBTN,  w.CloseBTN,   w.SearchTXT};
        for (QWidget* next : expected) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
        // An access key presses its button as a short animation.
        QTest::keyClick(w.windowHandle(), Qt::Key_Z, Qt::AltModifier);
        // QTRY because the press runs as an animation before the box is checked.
        QTRY_VERIFY(w.NumbersCHK->isChecked());
        w.LinesTBL->setFocus();
        // Alt+T moves the keyboard from the table back to the search field.
        QTest::keyClick(w.windowHandle(), Qt::Key_T, Qt::AltModifier);
        QCOMPARE(QApplication::focusWidget(), w.SearchTXT);
    }

    void saveWritesTheRemovedLinesInEitherForm()
    {
        // The saved file is expected to take the list's mode and group. The list is given mode
        // 0640 first, so that both can be compared.
        Filtered f(kList);
        ::chmod(f.path.c_str(), 0640);
        // The list's group, which only root may give to another group here.
        const gid_t group = ::geteuid() == 0 ? 4242 : ::getegid();
        // A non-root user may set only a group it belongs to, so it uses its own effective group.
        // As root, any number works.
        QCOMPARE(::chown(f.path.c_str(), static_cast<uid_t>(-1), group), 0);
        lk::test::FakeBoxes boxes;
        FakeSaveDialog dialog;
        ReviewWindow w(f.report, f.path, f.Backup(), boxes, &dialog);
        const std::string target = f.dir.file("weg.txt");

        dialog.answer = target;
        w.SaveBTN->click();
        // The proposed name lies in the list's directory: its base name plus ".Doubletten.txt".
        QCOMPARE(dialog.proposed, std::vector<std::string>{f.dir.file("kunden.Doubletten.txt")});
        QCOMPARE(TempDir::read(target), std::string("\r\nAPFEL\r\nbirne\r\nBirne\r\n"));
        // stat on the saved file reads back the permission bits and the group it was written with.
        struct stat st = {};
        QCOMPARE(::stat(target.c_str(), &st), 0);
        // Only the permission bits are compared; the file type bits are masked off.
        QCOMPARE(st.st_mode & 0777, 0640u);
        QCOMPARE(st.st_gid, group);

        w.NumbersCHK->setChecked(true);
        w.SaveBTN->click();
        QCOMPARE(TempDir::read(target), std::string("Zeile;Doublette von Zeile;Inhalt\r\n3;;\r\n"
                                                    "4;1;APFEL\r\n5;2;birne\r\n7;2;Birne\r\n"));
        // Each save says where it went.
        const QString saved =
            QStringLiteral("Die entfernten Zeilen wurden in der Datei \"%1\" gespeichert.")
                .arg(QString::fromStdString(target));
        // One information box per save, so two so far, both naming the target.
        QCOMPARE(boxes.shown.size(), size_t(2));
        for (const auto& box : boxes.shown) {
            QCOMPARE(box.text, saved);
            QCOMPARE(box.icon, MessageIcon::Information);
        }

        // A cancelled dialog writes nothing and shows no box, so the count stays at two.
        dialog.answer.reset(); // cancelled
        w.SaveBTN->click();
        QCOMPARE(boxes.shown.size(), size_t(2));
    }

    void saveRefusesTheListAndItsBackupAndReportsFailures()
    {
        Filtered f(kList);
        lk::test::FakeBoxes boxes;
        FakeSaveDialog dialog;
        ReviewWindow w(f.report, f.path, f.Backup(), boxes, &dialog);
        // The filtered list's bytes are kept so the test can show that the refused saves left them
        // untouched.
        const std::string filtered = TempDir::read(f.path);
        // Both the list and its backup are refused the same way. Each refusal shows one box and
        // writes nothing.
        for (const std::string& target : {f.path, lk::BackupPathOf(f.path)}) {
            dialog.answer = target;
            w.SaveBTN->click();
        }
        QCOMPARE(boxes.shown.size(), size_t(2));
        QCOMPARE(boxes.shown[0].text,
                 QStringLiteral("Die entfernten Zeilen können nicht in die Liste selbst oder ihre "
                                "Sicherungskopie geschrieben werden.\n\nBitte wählen Sie einen "
                                "anderen Dateinamen."));
        QCOMPARE(TempDir::read(f.path), filtered);
        QCOMPARE(TempDir::read(lk::BackupPathOf(f.path)), kList);

        // A path in a directory that does not exist makes the write itself fail. That failure is
        // shown as a critical box, unlike a refusal.
        dialog.answer = f.dir.file("fehlt/weg.txt");
        w.SaveBTN->click();
        QCOMPARE(boxes.shown.size(), size_t(3));
        QCOMPARE(boxes.shown[2].icon, MessageIcon::Critical);
        QVERIFY(boxes.shown[2].text.startsWith(
            QStringLiteral("Fehler:\n\nDie entfernten Zeilen konnten nicht in die Datei")));
    }

    // "Häufigkeit": the repeated keys as the run counted them, sorted by a
    // click on a column's head, saved in the run's order as --counts writes
    // them, never over the list or its backup.
    void countsViewSortsAndSavesLikeTheCommandLine()
    {
        Filtered f(kList); // Birne three times from line 2, Apfel twice from line 1
        lk::test::FakeBoxes boxes;
        FakeSaveDialog dialog;
        ReviewWindow w(f.report, f.path, f.Backup(), boxes, &dialog);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Tab index 1 is the counts view. SortedCounts is the model the table shows, in the
        // current sort.
        w.ViewsTAB->setCurrentIndex(1);
        const QAbstractItemModel& shown = w.SortedCounts();
        QCOMPARE(shown.columnCount(), 3);
        QCOMPARE(shown.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Anzahl"));
        QCOMPARE(shown.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Zeile"));
        QCOMPARE(shown.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Inhalt"));
        // The label counts the repeated keys (two), not the removed lines (four).
        QCOMPARE(w.CountsLBL->text(), QStringLiteral("2 Einträge kommen mehrfach vor."));

        // Clicks 5 pixels inside the header section of the given column, near its top edge.
        const auto clickHead = [&w](int column) {
            QHeaderView* head = w.CountsTBL->horizontalHeader();
            QTest::mouseClick(head->viewport(), Qt::LeftButton, {},
                              QPoint(head->sectionViewportPosition(column) + 5, 5));
        };
        // Each entry gives the state after its click. A second click on the same column reverses
        // it; a first click sorts by count with the highest count first, but by line or text from
        // the lowest.
        const struct
        {
            int column; // clicked, or -1: as the window opens
            QStringList counts, lines, texts;
        } sorts[] = {
            {-1, {"3", "2"}, {"2", "1"}, {"Birne", "Apfel"}},
            {1, {"2", "3"}, {"1", "2"}, {"Apfel", "Birne"}},
            {1, {"3", "2"}, {"2", "1"}, {"Birne", "Apfel"}}, // again: the other way
            {2, {"2", "3"}, {"1", "2"}, {"Apfel", "Birne"}},
            {0, {"3", "2"}, {"2", "1"}, {"Birne", "Apfel"}}, // the most frequent first
            {0, {"2", "3"}, {"1", "2"}, {"Apfel", "Birne"}},
        };
        // Each click sorts the result of all the clicks before it, so the order of the entries
        // matters.
        for (const auto& sort : sorts) {
            if (sort.column >= 0) {
                clickHead(sort.column);
            }
            QCOMPARE(Column(shown, 0), sort.counts);
            QCOMPARE(Column(shown, 1), sort.lines);
            QCOMPARE(Column(shown, 2), sort.texts);
        }

        // At the end of the loop the view is sorted by count from the lowest. The file below still
        // starts with the count of 3, because it is written in the run's order, not the view's.
        const std::string target = f.dir.file("anzahl.csv");
        dialog.answer = target;
        w.SaveCountsBTN->click();
        // The proposed name is the list's base name plus ".Häufigkeit.csv", in the list's
        // directory.
        QCOMPARE(dialog.proposed, std::vector<std::string>{f.dir.file("kunden.Häufigkeit.csv")});
        QCOMPARE(TempDir::read(target),
                 std::string("Anzahl;Zeile;Inhalt\r\n3;2;Birne\r\n2;1;Apfel\r\n"));
        QCOMPARE(boxes.shown.size(), size_t(1));
        QCOMPARE(boxes.shown[0].text,
                 QStringLiteral("Die Häufigkeiten wurden in der Datei \"%1\" gespeichert.")
                     .arg(QString::fromStdString(target)));

        const std::string filtered = TempDir::read(f.path);
        // Refused like the removed lines' save. The box count goes from 1 to 3, and both files
        // keep their bytes.
        for (const std::string& refused : {f.path, lk::BackupPathOf(f.path)}) {
            dialog.answer = refused;
            w.SaveCountsBTN->click();
        }
        QCOMPARE(boxes.shown.size(), size_t(3));
        QCOMPARE(boxes.shown[2].icon, MessageIcon::Critical);
        QCOMPARE(boxes.shown[2].text,
                 QStringLiteral("Die Häufigkeiten können nicht in die Liste selbst oder ihre "
                                "Sicherungskopie geschrieben werden.\n\nBitte wählen Sie einen "
                                "anderen Dateinamen."));
        QCOMPARE(TempDir::read(f.path), filtered);
        QCOMPARE(TempDir::read(lk::BackupPathOf(f.path)), kList);
    }

    // Each view is chosen by its access key and takes the keyboard at its
    // first control; Tab goes round the view shown and the buttons below.
    void countsViewByKeyboard()
    {
        Filtered f(kList);
        lk::test::FakeBoxes boxes;
        FakeSaveDialog dialog;
        ReviewWindow w(f.report, f.path, f.Backup(), boxes, &dialog);
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // Alt+H selects the counts tab. QTRY because the key is handled through an event, not at
        // once.
        QTest::keyClick(w.windowHandle(), Qt::Key_H, Qt::AltModifier);
        QTRY_COMPARE(w.ViewsTAB->currentIndex(), 1);
        QCOMPARE(QApplication::focusWidget(), w.CountsTBL);
        // Tab runs through the counts view and the buttons below. The lines view's widgets and
        // Save are skipped while they are hidden.
        QWidget* expected[] = {w.SaveCountsBTN, w.UndoBTN, w.CloseBTN, w.SortLST, w.CountsTBL};
        for (QWidget* next : expected) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
        // Sorted without a mouse: the choice of sort, which a click on a
        // column's head sets in turn.
        QTest::keyClick(w.windowHandle(), Qt::Key_N, Qt::AltModifier);
        QCOMPARE(QApplication::focusWidget(), w.SortLST);
        // Two steps down the sort list give a sort by line with the lowest first.
        QTest::keyClick(w.SortLST, Qt::Key_Down);
        QTest::keyClick(w.SortLST, Qt::Key_Down);
        QCOMPARE(Column(w.SortedCounts(), 1), (QStringList{"1", "2"}));
        QHeaderView* head = w.CountsTBL->horizontalHeader();
        QTest::mouseClick(head->viewport(), Qt::LeftButton, {},
                          QPoint(head->sectionViewportPosition(1) + 5, 5));
        // The header click sets the sort list to match, so the two controls never disagree.
        QCOMPARE(w.SortLST->currentText(), QStringLiteral("Zeile, absteigend"));
        QCOMPARE(Column(w.SortedCounts(), 1), (QStringList{"2", "1"}));
        // Alt+P opens the save dialog. Its answer is still empty, so nothing is written.
        QTest::keyClick(w.windowHandle(), Qt::Key_P, Qt::AltModifier);
        QTRY_COMPARE(dialog.proposed.size(), size_t(1)); // cancelled: nothing saved
        // Alt+E goes back to the lines view and puts the keyboard in its search field.
        QTest::keyClick(w.windowHandle(), Qt::Key_E, Qt::AltModifier);
        QTRY_COMPARE(w.ViewsTAB->currentIndex(), 0);
        QCOMPARE(QApplication::focusWidget(), w.SearchTXT);
    }

    void undoAsksSwapsAndSwapsBack()
    {
        Filtered f(kList);
        lk::test::FakeBoxes boxes;
        ReviewWindow w(f.report, f.path, f.Backup(), boxes);
        const std::string backup = lk::BackupPathOf(f.path);
        const std::string filtered = TempDir::read(f.path);

        // FakeBoxes answers each question with the next entry, so "no" leaves both files as they
        // were and shows no box.
        boxes.answers = {false};
        w.UndoBTN->click();
        QCOMPARE(boxes.questions.size(), 1);
        QVERIFY(boxes.questions[0].contains(QString::fromStdString("\"" + f.path + "\"")));
        QVERIFY(boxes.questions[0].contains(QString::fromStdString("\"" + backup + "\"")));
        QVERIFY(boxes.shown.empty());
        QCOMPARE(TempDir::read(f.path), filtered);

        // One answer for each of the two undos below, since each undo asks again.
        boxes.answers = {true, true};
        w.UndoBTN->click();
        QCOMPARE(TempDir::read(f.path), kList);
        // Undo swaps the two files: the backup's name now holds the filtered list.
        QCOMPARE(TempDir::read(backup), filtered);
        QCOMPARE(boxes.shown.size(), size_t(1));
        QCOMPARE(boxes.shown[0].icon, MessageIcon::Information);
        QVERIFY(boxes.shown[0].text.startsWith(QStringLiteral("Rückgängig gemacht:")));
        // The table still shows the run's removed lines.
        QCOMPARE(Cell(w.Model(), 1, 1), QStringLiteral("APFEL"));

        w.UndoBTN->click(); // and back again
        QCOMPARE(TempDir::read(f.path), filtered);
        QCOMPARE(TempDir::read(backup), kList);
        // Only the list and its backup remain, so both swaps left no other file in the directory.
        QCOMPARE(f.dir.entryCount(), 2u);
    }

    void undoIsRefusedWhenAFileChanged()
    {
        Filtered f(kList);
        lk::test::FakeBoxes boxes;
        ReviewWindow w(f.report, f.path, f.Backup(), boxes);
        // The list no longer holds what the run wrote, so the undo must refuse even after a "yes".
        f.dir.write("kunden.txt", "Apfel\r\nBirne\r\nKirsche\r\n");
        boxes.answers = {true};
        w.UndoBTN->click();
        QCOMPARE(boxes.shown.size(), size_t(1));
        QCOMPARE(boxes.shown[0].icon, MessageIcon::Critical);
        QCOMPARE(boxes.shown[0].text,
                 QStringLiteral("Rückgängig machen nicht möglich:\n\nDie Datei \"%1\" wurde seit "
                                "dem Filtern verändert.\n\nEs wurde nichts verändert.")
                     .arg(QString::fromStdString(f.path)));
        QCOMPARE(TempDir::read(f.path), std::string("Apfel\r\nBirne\r\nKirsche\r\n"));
        QCOMPARE(TempDir::read(lk::BackupPathOf(f.path)), kList);
    }

    // A backup that is the list under a second name is no undo at all.
    void undoIsRefusedForOneFileUnderBothNames()
    {
        Filtered f(kList);
        lk::test::FakeBoxes boxes;
        ReviewWindow w(f.report, f.path, f.Backup(), boxes);
        const std::string backup = lk::BackupPathOf(f.path);
        // The backup is replaced by a hard link to the list, so one file has both names.
        QCOMPARE(::unlink(backup.c_str()), 0);
        QCOMPARE(::link(f.path.c_str(), backup.c_str()), 0);
        boxes.answers = {true};
        w.UndoBTN->click();
        QCOMPARE(boxes.shown.size(), size_t(1));
        QCOMPARE(boxes.shown[0].icon, MessageIcon::Critical);
        QCOMPARE(boxes.shown[0].text,
                 QStringLiteral("Rückgängig machen nicht möglich:\n\n\"%1\" und \"%1.BAK\" sind "
                                "zwei Namen derselben Datei; ein Tausch würde nichts ändern.\n\nEs "
                                "wurde nichts verändert.")
                     .arg(QString::fromStdString(f.path)));
    }

    // Another program cuts the backup short while the window shows it: the
    // window goes on, the lost lines show empty, it says that the backup
    // changed, and undo is refused.
    void backupCutShortWhileShown()
    {
        std::string list;
        for (int i = 0; i < 5000; ++i) {
            list += "Eintrag " + std::to_string(i % 1500) + "\n";
        }
        Filtered f(list);
        lk::test::FakeBoxes boxes;
        FakeSaveDialog dialog;
        ReviewWindow w(f.report, f.path, f.Backup(), boxes, &dialog);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const std::string backup = lk::BackupPathOf(f.path);
        const std::string filtered = TempDir::read(f.path);
        QCOMPARE(::truncate(backup.c_str(), 8192), 0);

        // Line 5000 lies far past the cut, its kept line 500 before it; the
        // kept line 1500 of line 3000 is past it.
        w.LinesTBL->scrollToBottom();
        // Selecting the last row reads a line past the cut. That read is what makes the window
        // show that the backup changed.
        w.LinesTBL->selectRow(w.Model().rowCount() - 1);
        QCOMPARE(Cell(w.Model(), 3499, 0), QStringLiteral("5000"));
        QCOMPARE(Cell(w.Model(), 3499, 1), QString());
        QCOMPARE(Cell(w.Model(), 3499, 2), QStringLiteral("500"));
        QCOMPARE(w.Model().TextOf(500), QStringLiteral("Eintrag 499"));
        QCOMPARE(Cell(w.Model(), 1499, 0), QStringLiteral("3000"));
        QCOMPARE(Cell(w.Model(), 1499, 2), QString());
        QTRY_VERIFY(w.BackupChangedLBL->isVisible());
        QCOMPARE(w.BackupChangedLBL->text(),
                 QStringLiteral("Die Sicherungskopie \"%1\" wurde seit dem Filtern verändert: Die "
                                "Zeilen ab Zeile %2 sind nicht mehr darin enthalten und bleiben "
                                "hier leer. Rückgängig machen ist nicht mehr möglich.")
                     .arg(QString::fromStdString(backup))
                     .arg(w.Model().FirstLostLine()));
        QCOMPARE(w.KeptLBL->text(),
                 QStringLiteral("Zeile 5000 ist in der Sicherungskopie nicht mehr enthalten."));
        // Line 1500 (Eintrag 1499) is before the cut, its duplicates after it.
        QTest::keyClicks(w.SearchTXT, QStringLiteral("eintrag 149"));
        // Searching() turns false once the search is done. Every removed line containing the text
        // lies past the cut and reads empty, so none is found.
        QTRY_VERIFY(!w.Model().Searching());
        QCOMPARE(w.Model().rowCount(), 0);
        w.SearchTXT->clear();
        QTRY_COMPARE(w.Model().rowCount(), 3500);

        boxes.answers = {true};
        // The undo is refused after the "yes", and the list keeps the filtered bytes.
        w.UndoBTN->click();
        QCOMPARE(boxes.shown.size(), size_t(1));
        QCOMPARE(boxes.shown[0].text,
                 QStringLiteral("Rückgängig machen nicht möglich:\n\nDie Sicherungskopie "
                                "\"%1.BAK\" wurde seit dem Filtern verändert.\n\nEs wurde nichts "
                                "verändert.")
                     .arg(QString::fromStdString(f.path)));
        QCOMPARE(TempDir::read(f.path), filtered);

        // Save is refused as well and writes no file at the target.
        dialog.answer = f.dir.file("weg.txt");
        w.SaveBTN->click();
        QCOMPARE(boxes.shown.size(), size_t(2));
        QCOMPARE(boxes.shown[1].text, kSaveBackupChanged.arg(QString::fromStdString(backup)));
        QVERIFY(!TempDir::exists(f.dir.file("weg.txt")));
    }

    // Saving reads the backup: when it is what finds the backup cut short,
    // nothing is saved either. The cut is inside the last removed line, so
    // all the lines are still found.
    void saveFindsTheBackupCutShort()
    {
        const std::string line(10000, 'x');
        Filtered f(line + "\n" + line + "\n");
        lk::test::FakeBoxes boxes;
        FakeSaveDialog dialog;
        ReviewWindow w(f.report, f.path, f.Backup(), boxes, &dialog);
        const std::string backup = lk::BackupPathOf(f.path);
        // Nothing has read the backup since the window opened, so the save is the first to find it
        // changed.
        QCOMPARE(::truncate(backup.c_str(), 12288), 0);
        dialog.answer = f.dir.file("weg.txt");
        w.SaveBTN->click();
        QCOMPARE(boxes.shown.size(), size_t(1));
        QCOMPARE(boxes.shown[0].text, kSaveBackupChanged.arg(QString::fromStdString(backup)));
        QVERIFY(!TempDir::exists(f.dir.file("weg.txt")));
        // Only the list and its backup are in the directory, so the refused save left no partial
        // file.
        QCOMPARE(f.dir.entryCount(), 2u);
        // The notice appears once the failed save has found the change.
        QTRY_VERIFY(w.BackupChangedLBL->isVisibleTo(&w));
    }

    void windowRemembersItsSize()
    {
        Filtered f(kList);
        lk::test::FakeBoxes boxes;
        {
            // Created with new because closing the window deletes it. The braces keep the dangling
            // pointer out of the rest of the test.
            auto* w = new ReviewWindow(f.report, f.path, f.Backup(), boxes);
            w->show();
            w->resize(640, 420);
            QVERIFY(QTest::qWaitForWindowExposed(w));
            w->close(); // deletes itself
        }
        // A new window reads the size the closed one saved in the temporary settings.
        ReviewWindow again(f.report, f.path, f.Backup(), boxes);
        QCOMPARE(again.size(), QSize(640, 420));
    }

    // After a run the final message offers the removed lines; the offer
    // opens the window.
    void finalMessageOffersTheRemovedLines()
    {
        // One pass declines the offer and one takes it, each with its own directory and main
        // window.
        for (const bool take : {false, true}) {
            TempDir dir;
            const std::string path = dir.write("kunden.txt", kList);
            lk::test::CountingForm window;
            OfferingBoxes boxes;
            boxes.takeOffer = take;
            window.SetMessageBoxes(&boxes);
            window.show();
            window.SetFileLabel(path);
            window.UpdateStartButton();
            // The click makes the run and the final "Fertig:" message that the checks below
            // expect.
            window.Btn.at(8)->click();
            QCOMPARE(boxes.offers, QStringList{QStringLiteral("Entfernte Zeilen &anzeigen…")});
            QCOMPARE(boxes.shown.size(), size_t(1));
            QVERIFY(boxes.shown[0].text.startsWith(QStringLiteral("Fertig:")));
            std::vector<ReviewWindow*> windows;
            // The review window is looked for among the main window's children, so it can only be
            // found if it was created with that parent.
            for (QWidget* child : window.findChildren<QWidget*>()) {
                if (auto* review = dynamic_cast<ReviewWindow*>(child)) {
                    windows.push_back(review);
                }
            }
            QCOMPARE(windows.size(), size_t(take ? 1 : 0));
            if (take) {
                QVERIFY(windows[0]->isVisible());
                // The window opened from the offer shows the run's four removed lines.
                QCOMPARE(windows[0]->Model().rowCount(), 4);
            }
        }
    }
};

// Creates the application object and runs the slots above in declared order.
QTEST_MAIN(ReviewWindowTest)
#include "review_window_test.moc"
