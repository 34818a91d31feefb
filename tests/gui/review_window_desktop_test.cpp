// The window of removed lines as a desktop user finds it: its size on the
// screen. Qt's offscreen platform.
#include "app/review_window.hpp"
#include "filtered_list.hpp"
#include "form1_fixture.hpp"

#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>

using lk::gui::RemovedLinesModel;
using lk::gui::ReviewWindow;
using lk::test::Filtered;
using lk::test::TempDir;

namespace {

const std::string kList = "Apfel\nBirne\nAPFEL\nbirne\n";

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
};

QTEST_MAIN(ReviewWindowDesktopTest)
#include "review_window_desktop_test.moc"
