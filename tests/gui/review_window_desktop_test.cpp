// The window of removed lines as a desktop user finds it: its size on the
// screen, what the undo questions and the main window's panels say after an
// undo, and lines shown as the run compared them. Qt's offscreen platform.
#include "app/review_window.hpp"
#include "filtered_list.hpp"
#include "form1_fixture.hpp"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>

#include <array>

using lk::gui::RemovedLinesModel;
using lk::gui::ReviewWindow;
using lk::test::Filtered;
using lk::test::TempDir;

namespace {

// Boxes that take the offer to show the removed lines.
class OfferTakingBoxes final : public lk::test::FakeBoxes
{
public:
    bool ShowOffering(QWidget* parent, const QString& text, lk::MessageIcon icon,
                      const QString&) override
    {
        Show(parent, text, icon);
        return true;
    }
};

const std::string kList = "Apfel\nBirne\nAPFEL\nbirne\n";

QStringList Column(const QAbstractItemModel& model, int column)
{
    QStringList values;
    for (int row = 0; row < model.rowCount(); ++row) {
        values << model.data(model.index(row, column)).toString();
    }
    return values;
}

// Not UTF-8 throughout: the run compares each line by its own bytes, UTF-8
// where the line is, Windows-1252 where not. Lines 3, 4 and 6 are removed.
const std::string kMixedList = "M\xC3\xBCller \xE2\x82\xAC\n" // UTF-8
                               "M\xFCller \x80\n"             // Windows-1252
                               "m\xC3\xBCller \xE2\x82\xAC\n"
                               "m\xFCller \x80\n"
                               "Kiwi\nKIWI\n";

QString Quoted(const std::string& path)
{
    return QStringLiteral("\"%1\"").arg(QString::fromStdString(path));
}

} // namespace

class ReviewWindowDesktopTest : public QObject
{
    Q_OBJECT

    QTemporaryDir config_;

private slots:
    void initTestCase()
    {
        // The window remembers its size: never in the user's own settings.
        QVERIFY(config_.isValid());
        qputenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit());
    }

    // A kept line far wider than the screen is cut to the window's width;
    // the window keeps its own and its buttons stay on the screen.
    void longKeptLineLeavesTheWindowsWidth()
    {
        const std::string line(2400, 'W');
        Filtered f(line + "\n" + line + "\n");
        lk::test::FakeBoxes boxes;
        ReviewWindow w(f.report, f.path, f.Backup(), boxes);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const int width = w.width();
        w.LinesTBL->selectRow(0);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(w.width(), width);
        QVERIFY(w.frameGeometry().width() <= w.screen()->availableGeometry().width());
        QVERIFY(w.rect().contains(w.CloseBTN->geometry()));
        const QString shown = w.KeptLBL->text();
        QVERIFY(shown.startsWith(QStringLiteral("Zeile 2 ist eine Doublette von Zeile 1: WWW")));
        QVERIFY(shown.endsWith(QChar(0x2026)));
        QVERIFY(w.KeptLBL->fontMetrics().horizontalAdvance(shown) <= w.KeptLBL->width());
        QCOMPARE(w.KeptLBL->FullText().size(), 40 + 2400);
    }

    // A size remembered larger than the screen (as the window saved it when
    // it grew with a long line) opens within the screen.
    void rememberedSizeIsLimitedToTheScreen()
    {
        QSettings(QStringLiteral("Tannwerk"), QStringLiteral("Listenkamm"))
            .setValue(QStringLiteral("EntfernteZeilen/Groesse"), QSize(15810, 480));
        Filtered f(kList);
        lk::test::FakeBoxes boxes;
        ReviewWindow w(f.report, f.path, f.Backup(), boxes);
        const QSize screen = w.screen()->availableGeometry().size();
        QCOMPARE(w.size(), QSize(screen.width(), std::min(480, screen.height())));
        QVERIFY(screen.width() < 15810);
    }

    // Every question says what lies under which name now: after an undo the
    // backup holds the filtered list, after the next one the unfiltered again.
    void undoQuestionsNameWhatLiesWhere()
    {
        Filtered f(kList);
        lk::test::FakeBoxes boxes;
        ReviewWindow w(f.report, f.path, f.Backup(), boxes);
        const QString list = Quoted(f.path);
        const QString backup = Quoted(lk::BackupPathOf(f.path));
        const QString takeBack =
            QStringLiteral("Soll das Filtern rückgängig gemacht werden?\n\nDie ungefilterte "
                           "Sicherung %2 tritt wieder an die Stelle der Datei %1. Die gefilterte "
                           "Liste wird dafür als %2 aufbewahrt; ein erneutes Rückgängigmachen "
                           "stellt sie wieder her.")
                .arg(list, backup);
        const QString bringBack =
            QStringLiteral("Soll das Filtern wiederhergestellt werden?\n\nDie gefilterte Liste, "
                           "zurzeit als %2 aufbewahrt, tritt wieder an die Stelle der Datei %1. "
                           "Die ungefilterte Liste wird dafür wieder als Sicherung %2 "
                           "aufbewahrt; ein erneutes Rückgängigmachen stellt sie wieder her.")
                .arg(list, backup);
        // Yes, no (nothing swapped: the same question again), yes, yes.
        boxes.answers = {true, false, true, true};
        for (int i = 0; i < 4; ++i) {
            w.UndoBTN->click();
        }
        QCOMPARE(boxes.questions, (QStringList{takeBack, bringBack, bringBack, takeBack}));
        QCOMPARE(TempDir::read(f.path), kList);
    }

    // The main window's panels after an undo from the review window: the
    // run's counts do not stand beside the unfiltered list, and come back
    // with the filtered one.
    void panelsFollowTheUndo()
    {
        // Narrower than the screen (another test leaves it as wide): centred,
        // not pushed back onto the screen.
        QSettings(QStringLiteral("Tannwerk"), QStringLiteral("Listenkamm"))
            .remove(QStringLiteral("EntfernteZeilen/Groesse"));
        TempDir dir;
        const std::string path = dir.write("kunden.txt", kList);
        lk::test::CountingForm window;
        OfferTakingBoxes boxes;
        window.SetMessageBoxes(&boxes);
        window.show();
        window.SetFileLabel(path);
        window.UpdateStartButton();
        window.Btn.at(8)->click();
        // The window has no meta object of its own: findChild cannot tell it.
        ReviewWindow* review = nullptr;
        for (QWidget* child : window.findChildren<QWidget*>()) {
            if (auto* found = dynamic_cast<ReviewWindow*>(child)) {
                review = found;
            }
        }
        QVERIFY(review != nullptr);
        const QStringList counts{window.SBARPanels[0]->text(), window.SBARPanels[1]->text()};
        QCOMPARE(counts, (QStringList{QStringLiteral(" 2 Einträge "),
                                      QStringLiteral(" 2 Doubletten gefunden ")}));

        boxes.answers = {true, true};
        review->UndoBTN->click();
        QCOMPARE(window.SBARPanels[0]->text(), QStringLiteral(" Rückgängig gemacht "));
        QCOMPARE(window.SBARPanels[1]->text(), QString());
        review->UndoBTN->click();
        QCOMPARE((QStringList{window.SBARPanels[0]->text(), window.SBARPanels[1]->text()}), counts);
    }

    // Opened from the main window it belongs to it: a window of its own
    // above it, centred over it, and closed with it.
    void windowBelongsToTheMainWindow()
    {
        // Narrower than the screen (another test leaves it as wide): centred,
        // not pushed back onto the screen.
        QSettings(QStringLiteral("Tannwerk"), QStringLiteral("Listenkamm"))
            .remove(QStringLiteral("EntfernteZeilen/Groesse"));
        TempDir dir;
        const std::string path = dir.write("kunden.txt", kList);
        lk::test::CountingForm window;
        OfferTakingBoxes boxes;
        window.SetMessageBoxes(&boxes);
        const QRect area = window.screen()->availableGeometry();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.move(area.center() - window.rect().center() + QPoint(3, -5));
        window.SetFileLabel(path);
        window.UpdateStartButton();
        window.Btn.at(8)->click();
        QPointer<ReviewWindow> review;
        for (QWidget* child : window.findChildren<QWidget*>()) {
            if (auto* found = dynamic_cast<ReviewWindow*>(child)) {
                review = found;
            }
        }
        QVERIFY(review != nullptr);
        QVERIFY(review->isWindow());
        QCOMPARE(review->parentWidget(), &window);
        QVERIFY(QTest::qWaitForWindowExposed(review));
        QCOMPARE(review->windowHandle()->transientParent(), window.windowHandle());
        QCOMPARE(review->frameGeometry().center(), window.frameGeometry().center());

        window.close();
        QTRY_VERIFY(review.isNull());
    }

    // Every line in the table, the line below it and the search as the run
    // decoded it, whatever the other lines are.
    void mixedListShownLineByLine()
    {
        Filtered f(kMixedList);
        lk::test::FakeBoxes boxes;
        ReviewWindow w(f.report, f.path, f.Backup(), boxes);
        QCOMPARE(Column(w.Model(), 1), (QStringList{"müller €", "müller €", "KIWI"}));
        QCOMPARE(Column(w.Model(), 2), (QStringList{"1", "2", "5"}));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.LinesTBL->selectRow(0);
        QCOMPARE(w.KeptLBL->text(),
                 QStringLiteral("Zeile 3 ist eine Doublette von Zeile 1: Müller €"));
        w.LinesTBL->selectRow(1);
        QCOMPARE(w.KeptLBL->text(),
                 QStringLiteral("Zeile 4 ist eine Doublette von Zeile 2: Müller €"));
    }

    // An empty line reads "(leere Zeile)" in grey in the table alone: the
    // search and the line's text know it empty.
    void emptyLineShownAsSuch()
    {
        Filtered f("Apfel\n\nApfel\n\n");
        RemovedLinesModel model(f.report.removed, f.Backup());
        QCOMPARE(Column(model, 0), (QStringList{"2", "3", "4"}));
        QCOMPARE(Column(model, 1), (QStringList{"(leere Zeile)", "Apfel", "(leere Zeile)"}));
        QCOMPARE(model.data(model.index(1, 1), Qt::ForegroundRole), QVariant());
        QCOMPARE(model.data(model.index(2, 1), Qt::ForegroundRole).value<QBrush>(),
                 QGuiApplication::palette().brush(QPalette::PlaceholderText));
        QCOMPARE(model.TextOf(2), QString());
        model.SetSearch(QStringLiteral("leere"));
        model.FinishSearch();
        QCOMPARE(model.rowCount(), 0);
    }

    // A line of blanks reads "(leere Zeile)" too; a long line, cut off at
    // the column's edge, is whole in its tooltip.
    void blankAndLongLines()
    {
        const std::string longLine = "Kunde " + std::string(300, 'x') + " Ende";
        Filtered f("Apfel\n  \nApfel\n  \n" + longLine + "\n" + longLine + "\n");
        RemovedLinesModel model(f.report.removed, f.Backup());
        QCOMPARE(Column(model, 0), (QStringList{"3", "4", "6"}));
        QCOMPARE(Column(model, 1).at(1), QStringLiteral("(leere Zeile)"));
        QCOMPARE(model.data(model.index(1, 1), Qt::ToolTipRole).toString(), QString());
        const QString tip = model.data(model.index(2, 1), Qt::ToolTipRole).toString();
        QVERIFY2(tip.contains(QString::fromStdString(longLine)), qPrintable(tip));
        QVERIFY(Qt::mightBeRichText(tip)); // wrapped to the tooltip's width
    }

    // Esc closes the window wherever the focus is, as its Schließen button.
    void escapeCloses_data()
    {
        QTest::addColumn<int>("focus"); // 0 search field, 1 table, 2 check box
        QTest::newRow("search field") << 0;
        QTest::newRow("table") << 1;
        QTest::newRow("check box") << 2;
    }
    void escapeCloses()
    {
        QFETCH(int, focus);
        Filtered f(kList);
        lk::test::FakeBoxes boxes;
        auto* w = new ReviewWindow(f.report, f.path, f.Backup(), boxes);
        QPointer<ReviewWindow> alive(w);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QWidget* target = std::array<QWidget*, 3>{w->SearchTXT, w->LinesTBL,
                                                  w->NumbersCHK}[static_cast<size_t>(focus)];
        w->activateWindow();
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Escape);
        QTRY_VERIFY(alive.isNull()); // closed, and so deleted
    }

    // Beside the search field: how many rows hold the text, or that none does.
    void searchTellsItsHits_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("said");
        QTest::newRow("two hits") << "apf"
                                  << "2 Treffer";
        QTest::newRow("one hit") << "birne"
                                 << "1 Treffer";
        QTest::newRow("none") << "xyz"
                              << "Keine Zeile enthält „xyz“";
        QTest::newRow("no search") << ""
                                   << "";
    }
    void searchTellsItsHits()
    {
        QFETCH(QString, search);
        QFETCH(QString, said);
        Filtered f("Apfel\nBirne\nAPFEL\nbirne\napfel\n");
        lk::test::FakeBoxes boxes;
        ReviewWindow w(f.report, f.path, f.Backup(), boxes);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTest::keyClicks(w.SearchTXT, QStringLiteral("zzz")); // a search before this one
        QTRY_COMPARE(w.Model().rowCount(), 0);
        w.SearchTXT->setText(search);
        QTRY_COMPARE(w.HitsLBL->text(), said);
        QVERIFY(w.HitsLBL->isVisible());
    }

    void mixedListSearchedLineByLine_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("letter of either kind") << "MÜLLER €" << QStringList{"3", "4"};
        QTest::newRow("ASCII") << "iwi" << QStringList{"6"};
        QTest::newRow("only UTF-8 can hold it") << "ж" << QStringList{};
    }
    void mixedListSearchedLineByLine()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, lines);
        Filtered f(kMixedList);
        RemovedLinesModel model(f.report.removed, f.Backup());
        model.SetSearch(search);
        model.FinishSearch();
        QCOMPARE(Column(model, 0), lines);
    }
};

QTEST_MAIN(ReviewWindowDesktopTest)
#include "review_window_desktop_test.moc"
