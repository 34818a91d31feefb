// The main window's desktop habits under Qt's offscreen platform: the
// controls held during a run, Esc, the title, the shortened path, the look
// and a failed open reported.
#include "about/qt_desktop.hpp"
#include "app/dialogs.hpp"
#include "app/form1.hpp"
#include "app/path_label.hpp"
#include "app/program.hpp"
#include "drag_and_drop.hpp"
#include "form1_fixture.hpp"
#include "kobaltsammlung/sys.hpp"
#include "sample/sample_list.hpp"
#include "support/temp_dir.hpp"
#include "temp_config_home.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStyleOptionButton>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

#include <cerrno>
#include <filesystem>
#include <fstream>

using lk::MessageIcon;
using lk::test::AtTheDrop;
using lk::test::DragAndDrop;
using lk::test::Fixture;
using lk::test::Q;
using lk::test::Remembered;
using lk::test::TempDir;

namespace {

const QString kStopQuestion = QStringLiteral("Lauf abbrechen? Die Datei bleibt unverändert.");

// Lines with a tab, so a run with "Liste enthält mehrere Spalten" ticked finds
// its separator; half of them are duplicates.
std::string TabbedLines(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "Zeile " + std::to_string(i % (count / 2)) + "\tx\r\n";
    }
    return text;
}

// The run-time controls that must hold still during a run.
QList<QWidget*> RunControls(lk::gui::Form1& w)
{
    return {w.Btn.at(5), w.MultiColCHK, w.ULCaseCHK, w.SepCharLST, w.SepCharLBL, w.RulesBTN};
}

} // namespace

class DesktopTest : public QObject
{
    Q_OBJECT

private slots:
    // Each test starts with nothing remembered; its windows share what they leave.
    void init() { lk::test::TestSettings nothing(Remembered::Nothing); }

    // 5. During a run "&Pfad", the options, the separator list, the gesture and
    // dropping are held; afterwards they are as before.
    void controlsHeldDuringRun()
    {
        TempDir dir;
        const std::string path = dir.write("gross.txt", TabbedLines(2000));
        const std::string other = dir.write("andere.txt", "x\r\n");
        Fixture f(Remembered::AsLeft);
        lk::gui::Form1& w = f.window;
        w.MultiColCHK->setChecked(true);
        f.Choose(path);
        QList<bool> enabledDuringRun;
        bool dropTaken = true;
        QTimer::singleShot(0, &w, [&] {
            for (QWidget* control : RunControls(w)) {
                enabledDuringRun << control->isEnabled();
            }
            QTest::mousePress(w.Image3, Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier,
                              QPoint(20, 20));
            dropTaken = DragAndDrop(w, {QUrl::fromLocalFile(Q(other))});
            w.ChooseGivenFile(other);
            QTest::keyClick(w.windowHandle(), Qt::Key_O, Qt::ControlModifier);
        });
        w.Btn.at(8)->click();
        QCOMPARE(f.dialog.requests.size(), size_t(1)); // the choice before the run

        QCOMPARE(enabledDuringRun, QList<bool>({false, false, false, false, false, false}));
        QCOMPARE(f.window.sample, 0);
        QVERIFY(!dropTaken);
        QCOMPARE(w.CurrFilenameLBL->text(), Q(path));
        QCOMPARE(f.boxes.shown.size(), size_t(1)); // the run's report
        QCOMPARE(f.boxes.shown[0].icon, MessageIcon::Information);
        for (QWidget* control : RunControls(w)) {
            QVERIFY(control->isEnabled());
        }
        QTest::mousePress(w.Image3, Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier,
                          QPoint(20, 20));
        QCOMPARE(f.window.sample, 1);

        // Without "mehrere Spalten" the separator list comes back disabled.
        w.MultiColCHK->setChecked(false);
        w.SetRunControlsEnabled(false);
        w.SetRunControlsEnabled(true);
        QVERIFY(!w.SepCharLST->isEnabled());
        QVERIFY(!w.SepCharLBL->isEnabled());
    }

    // 6. and 8. Another list clears the counts; the title names the list.
    void newListClearsCountsAndNamesTheTitle()
    {
        TempDir dir;
        const std::string first = dir.write("kunden.csv", "a\r\na\r\n");
        const std::string second = dir.write("lieferanten.txt", "b\r\n");
        Fixture f(Remembered::AsLeft);
        lk::gui::Form1& w = f.window;
        QCOMPARE(w.windowTitle(), QStringLiteral("Listenkamm"));
        f.Choose(first);
        QCOMPARE(w.windowTitle(), QStringLiteral("kunden.csv – Listenkamm"));
        w.Btn.at(8)->click();
        QCOMPARE(w.SBARPanels[0]->text(), QStringLiteral(" 1 Einträge "));
        QCOMPARE(w.SBARPanels[1]->text(), QStringLiteral(" 1 Doubletten gefunden "));

        // A cancelled dialog keeps the list and its counts.
        w.Btn.at(5)->click();
        QCOMPARE(w.SBARPanels[0]->text(), QStringLiteral(" 1 Einträge "));

        f.Choose(second);
        QCOMPARE(w.SBARPanels[0]->text(), QString());
        QCOMPARE(w.SBARPanels[1]->text(), QString());
        QCOMPARE(w.windowTitle(), QStringLiteral("lieferanten.txt – Listenkamm"));
    }

    // 7. Esc during a run asks; "Ja" stops it with nothing written and the
    // program open, "Nein" lets it finish. Esc without a run asks nothing.
    void escapeDuringRun_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("Nein") << false;
        QTest::newRow("Ja") << true;
    }

    void escapeDuringRun()
    {
        QFETCH(bool, yes);
        TempDir dir;
        const std::string input = TabbedLines(2000);
        const std::string path = dir.write("gross.txt", input);
        Fixture f(Remembered::AsLeft);
        lk::gui::Form1& w = f.window;
        f.Choose(path);
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(f.boxes.questions.isEmpty());

        f.boxes.answers = {yes};
        QTimer::singleShot(0, &w, [&] {
            QWidget* focus = QApplication::focusWidget();
            QTest::keyClick(focus != nullptr ? focus : &w, Qt::Key_Escape);
        });
        w.Btn.at(8)->click();

        QCOMPARE(f.boxes.questions, QStringList{kStopQuestion});
        QVERIFY(!w.ProgramEnded());
        QVERIFY(w.isVisible());
        QVERIFY(!w.Busy());
        QVERIFY(!w.StopRequested());
        QVERIFY(w.PB->isHidden());
        QVERIFY(w.Btn.at(8)->isEnabled());
        QCOMPARE(QApplication::focusWidget(), w.Btn.at(8));
        for (QWidget* control : RunControls(w).mid(0, 3)) {
            QVERIFY(control->isEnabled());
        }
        if (yes) {
            QVERIFY(f.boxes.shown.empty());
            QCOMPARE(TempDir::read(path), input);
            QVERIFY(!std::filesystem::exists(path + ".BAK"));
            QCOMPARE(dir.entryCount(), size_t(1)); // no half-written file either
            QCOMPARE(w.SBARPanels[0]->text(), QString());

            // The next run goes through.
            w.Btn.at(8)->click();
            QCOMPARE(f.boxes.shown.size(), size_t(1));
            QVERIFY(std::filesystem::exists(path + ".BAK"));
        } else {
            QCOMPARE(f.boxes.shown.size(), size_t(1));
            QCOMPARE(f.boxes.shown[0].icon, MessageIcon::Information);
            QVERIFY(std::filesystem::exists(path + ".BAK"));
        }
    }

    // F1 opens the help, Ctrl+O does what "&Pfad" does and Ctrl+Q what
    // "&Ende" does (during a run it asks; see form1_run_test).
    void desktopKeys()
    {
        TempDir dir;
        const std::string list = dir.write("kunden.csv", "a\r\n");
        Fixture f(Remembered::AsLeft);
        lk::test::CountingForm& w = f.window;
        QTest::keyClick(w.windowHandle(), Qt::Key_F1);
        QCOMPARE(w.help, 1);
        f.dialog.answers.push_back(list);
        QTest::keyClick(w.windowHandle(), Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(f.dialog.requests.size(), size_t(1));
        QCOMPARE(w.CurrFilenameLBL->text(), Q(list));
        QTest::keyClick(w.windowHandle(), Qt::Key_Q, Qt::ControlModifier);
        QVERIFY(f.boxes.questions.isEmpty());
        QVERIFY(w.ProgramEnded());
    }

    // 9. A long path is shortened in the middle by whole folder names.
    void elidePath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("room"); // the width of this text is the room
        QTest::addColumn<QString>("shown");
        const QString path =
            QStringLiteral("/home/anna/Dokumente/Listen/Vertrieb Süd-West/kunden.csv");
        QTest::newRow("passt") << path << path << path;
        QTest::newRow("zwei Ordner weniger")
            << path << QStringLiteral("/home/…/Listen/Vertrieb Süd-West/kunden.csvX")
            << QStringLiteral("/home/…/Listen/Vertrieb Süd-West/kunden.csv");
        QTest::newRow("nur der letzte Ordner")
            << path << QStringLiteral("/home/…/Vertrieb Süd-West/kunden.csv")
            << QStringLiteral("/home/…/Vertrieb Süd-West/kunden.csv");
        QTest::newRow("nur der Name")
            << path << QStringLiteral("…/kunden.csv") << QStringLiteral("…/kunden.csv");
        QTest::newRow("ohne Ordner")
            << QStringLiteral("(kein)") << QStringLiteral("(kein)") << QStringLiteral("(kein)");
    }

    void elidePath()
    {
        QFETCH(QString, path);
        QFETCH(QString, room);
        QFETCH(QString, shown);
        const QFontMetrics metrics(QApplication::font());
        QCOMPARE(lk::gui::ElidePath(path, metrics, metrics.horizontalAdvance(room)), shown);
        if (!path.contains(QLatin1Char('/'))) {
            return;
        }
        // Too narrow even for the name: the name is shortened in its middle.
        const QString tiny = lk::gui::ElidePath(path, metrics, metrics.horizontalAdvance("kun…"));
        QVERIFY(tiny.contains(QStringLiteral("…")));
        QVERIFY(metrics.horizontalAdvance(tiny) <= metrics.horizontalAdvance("kun…"));
    }

    void longPathInTheLabel()
    {
        TempDir dir;
        std::string folder = dir.path();
        for (const char* name : {"Dokumente", "Listen aus dem Jahr 2026", "Vertrieb Süd-West"}) {
            folder += std::string("/") + name;
            std::filesystem::create_directory(folder);
        }
        const std::string list = folder + "/kunden.csv";
        std::ofstream(list) << "a\r\n";
        Fixture f(Remembered::AsLeft);
        lk::gui::Form1& w = f.window;
        f.Choose(list);
        const QString shown = w.CurrFilenameLBL->ShownText();
        QCOMPARE(w.CurrFilenameLBL->text(), Q(list)); // the record stays whole
        QCOMPARE(w.FileLabel(), list);
        QVERIFY2(shown.startsWith(QStringLiteral("/tmp/…/")), qPrintable(shown));
        QVERIFY2(shown.endsWith(QStringLiteral("/Vertrieb Süd-West/kunden.csv")),
                 qPrintable(shown));
        QVERIFY(w.CurrFilenameLBL->fontMetrics().horizontalAdvance(shown) <=
                w.CurrFilenameLBL->contentsRect().width());
        QCOMPARE(w.CurrFilenameLBL->toolTip(), Q(list));
        QVERIFY(!w.CurrFilenameLBL->grab().isNull()); // paints

        const std::string near = dir.write("k.csv", "a\r\n");
        f.Choose(near);
        QCOMPARE(w.CurrFilenameLBL->ShownText(), Q(near));
    }

    // 12. The separator label keeps the window's type and fits beside the
    // list; the focus frame shows on "&Pfad" at start.
    void look()
    {
        Fixture f(Remembered::AsLeft);
        lk::gui::Form1& w = f.window;
        QLabel* label = w.SepCharLBL;
        QCOMPARE(label->font().pointSizeF(), w.font().pointSizeF());
        const QRect room = label->contentsRect();
        const QRect needed =
            label->fontMetrics().boundingRect(room, Qt::TextWordWrap, label->text());
        QVERIFY2(needed.width() <= room.width() && needed.height() <= room.height(),
                 qPrintable(QStringLiteral("%1x%2 in %3x%4")
                                .arg(needed.width())
                                .arg(needed.height())
                                .arg(room.width())
                                .arg(room.height())));
        QVERIFY(label->geometry().right() < w.SepCharLST->geometry().left());
        QVERIFY(w.Frame1[0]->contentsRect().contains(w.SepCharLST->geometry()));
        QVERIFY(!label->geometry().intersects(w.MultiColCHK->geometry()));
        QVERIFY(!label->geometry().intersects(w.ULCaseCHK->geometry()));
        // The list ends where "&Pfad" ends above it.
        QCOMPARE(w.SepCharLST->geometry().right(), w.Btn.at(5)->geometry().right());

        QCOMPARE(QApplication::focusWidget(), w.Btn.at(5));
        QStyleOptionButton option;
        option.initFrom(w.Btn.at(5));
        QVERIFY(option.state & QStyle::State_HasFocus);
        QVERIFY(option.state & QStyle::State_KeyboardFocusChange);
    }

    // Tab goes as the window reads: the file, the options, the commands
    // from left to right, "&Start" last; from there back to "&Pfad", never
    // on to "&Ende".
    void tabFollowsTheWindow()
    {
        Fixture f(Remembered::AsLeft);
        lk::gui::Form1& w = f.window;
        TempDir dir;
        f.Choose(dir.write("k.csv", "a;1\r\n"));
        w.MultiColCHK->setChecked(true);
        const std::vector<QWidget*> order = {w.Btn.at(5),  w.MultiColCHK, w.SepCharLST,
                                             w.ULCaseCHK,  w.RulesBTN,    w.Btn.at(25),
                                             w.Btn.at(10), w.Btn.at(9),   w.Btn.at(8)};
        // Left to right on the screen, too.
        for (size_t i = 5; i + 1 < order.size(); ++i) {
            QVERIFY(order[i]->mapTo(&w, QPoint()).x() < order[i + 1]->mapTo(&w, QPoint()).x());
        }
        w.Btn.at(8)->setFocus(Qt::TabFocusReason);
        for (size_t i = 0; i <= order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), order[i % order.size()]);
        }
    }

    // 10. The partner banner with no program to open its address: a message
    // with the address, which can be selected.
    void failedOpenIsReported()
    {
        lk::about::QtDesktop& desktop = lk::about::SystemDesktop();
        QStringList tried;
        desktop.SetUrlOpener([&tried](const QUrl& url) {
            tried << url.toString();
            return false;
        });
        lk::gui::Form1 window; // its own commands, not the counting ones
        window.show();
        QString text;
        Qt::TextInteractionFlags flags;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            text = box->text();
            flags = box->textInteractionFlags();
            box->button(QMessageBox::Ok)->click();
        });
        QTest::mouseClick(window.Image4, Qt::LeftButton, {}, QPoint(10, 10));
        desktop.SetUrlOpener({});
        QCOMPARE(tried, QStringList{"https://www.funkblatt.example"});
        QVERIFY2(text.endsWith(QStringLiteral("\n\nhttps://www.funkblatt.example")),
                 qPrintable(text));
        QVERIFY(flags & Qt::TextSelectableByMouse);
    }
};

QTEST_MAIN(DesktopTest)
#include "desktop_test.moc"
