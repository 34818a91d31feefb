// Addresses that no program takes over are reported, with the address to
// copy; the information window closes with Esc.
#include "about/core/info_form.hpp"
#include "about/info_window.hpp"
#include "about/open_failure.hpp"
#include "about/qt_desktop.hpp"
#include "kobaltsammlung/shell.hpp"
#include "recording_desktop.hpp"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>

namespace about = lk::about;

namespace {

// What a captured message box showed; shown stays false when no modal box was found.
struct ShownBox
{
    bool shown = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The text interaction flags, checked so the address in the message can be selected and
    // copied.
    Qt::TextInteractionFlags flags;
};

// Answers the next modal message box with OK and tells what it showed.
void CaptureNextBox(ShownBox& seen)
{
    // A zero timer fires once an event loop runs, which is the modal box's own loop when the call
    // that follows shows one; the lambda holds seen by reference, so seen must outlive that loop.
    QTimer::singleShot(0, [&seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // With no modal box open at that moment, nothing is recorded and nothing is clicked.
        if (box == nullptr) {
            return;
        }
        seen = {true, box->windowTitle(), box->text(), box->icon(), box->textInteractionFlags()};
        box->button(QMessageBox::Ok)->click();
    });
}

} // namespace

class OpenFailureTest : public QObject
{
    Q_OBJECT

private slots:
    // What the user reads and can copy, for a web address, a mail link and
    // the help page.
    void failedOpenShowsTheAddress_data()
    {
        // Columns: the address handed to ShellOpen, the required end of the message text, and the
        // single URL the opener must receive.
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("shownAtTheEnd");
        QTest::addColumn<QString>("opened");
        QTest::newRow("Web") << "www.tannwerk.example"
                             << "\n\nhttps://www.tannwerk.example"
                             << "https://www.tannwerk.example";
        QTest::newRow("Mail") << "mailto:support@tannwerk.example?subject=Listenkamm (V1.1.4)"
                              << "\n\nmailto:support@tannwerk.example?subject=Listenkamm (V1.1.4)"
                              << "mailto:support@tannwerk.example?subject=Listenkamm (V1.1.4)";
        // A help page path: the message introduces it on its own line, while the opener receives
        // it as a file URL.
        QTest::newRow("Hilfe") << "/opt/Listen kamm/hilfe.htm"
                               << "Sie liegt hier:\n\n/opt/Listen kamm/hilfe.htm"
                               << "file:///opt/Listen kamm/hilfe.htm";
    }
    void failedOpenShowsTheAddress()
    {
        QFETCH(QString, target);
        QFETCH(QString, shownAtTheEnd);
        QFETCH(QString, opened);
        about::QtDesktop desktop;
        QStringList tried;
        // Records every URL tried and refuses all of them, so the failure message follows.
        desktop.SetUrlOpener([&tried](const QUrl& url) {
            tried << url.toString();
            return false;
        });
        ShownBox seen;
        CaptureNextBox(seen);
        lk::ShellOpen(desktop, target.toStdString());
        // Exactly one attempt per address, with no retry in another form.
        QCOMPARE(tried, QStringList{opened});
        QVERIFY(seen.shown);
        QCOMPARE(seen.title, QStringLiteral("Listenkamm"));
        QCOMPARE(seen.icon, QMessageBox::Critical);
        QVERIFY2(seen.text.endsWith(shownAtTheEnd), qPrintable(seen.text));
        // Both selection flags are required so the address can be copied with mouse or keyboard.
        QVERIFY(seen.flags & Qt::TextSelectableByMouse);
        QVERIFY(seen.flags & Qt::TextSelectableByKeyboard);
    }

    // The help command ends in the same message when no browser takes the
    // page, and says nothing when one does.
    void helpPage()
    {
        QTemporaryDir folder;
        // An empty page is enough; only its presence in the folder matters.
        QFile page(folder.filePath(QStringLiteral("hilfe.htm")));
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.close();
        about::QtDesktop desktop;
        bool opens = false;
        // The opener's answer is read at each call, so flipping opens switches between the failing
        // and the succeeding case.
        desktop.SetUrlOpener([&opens](const QUrl&) { return opens; });
        ShownBox seen;
        CaptureNextBox(seen);
        lk::OpenHelpIn(desktop, "", false, folder.path().toStdString() + "/", "");
        QVERIFY(seen.shown);
        QVERIFY2(seen.text.endsWith(QStringLiteral("\n\n") + page.fileName()),
                 qPrintable(seen.text));

        opens = true;
        // Resets the record before the second round so a box from the first round cannot count.
        seen = {};
        CaptureNextBox(seen);
        lk::OpenHelpIn(desktop, "", false, folder.path().toStdString() + "/", "");
        // With no box shown the zero timer would still be pending; processing events here runs it
        // and it finds nothing.
        QCoreApplication::processEvents(); // lets the capture run: no box to find
        QVERIFY(!seen.shown);
    }

    // A link button of the information window goes through the same desktop.
    void infoWindowLink()
    {
        about::QtDesktop desktop;
        desktop.SetUrlOpener([](const QUrl&) { return false; });
        QPointer<about::InfoForm> form = about::ShowInfoForm(desktop);
        ShownBox seen;
        CaptureNextBox(seen);
        // Pressing the site button with a failing opener brings up the same box, and the window
        // stays open after OK.
        form->button(about::kMakerSiteButton)->click();
        QVERIFY(seen.shown);
        QVERIFY(seen.text.endsWith(QStringLiteral("https://www.tannwerk.example")));
        QVERIFY(form);
        form->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void infoWindowClosesWithEscape()
    {
        lk::test::RecordingDesktop desktop;
        QPointer<about::InfoForm> form = about::ShowInfoForm(desktop);
        QVERIFY(QTest::qWaitForWindowExposed(form));
        // Shift+Esc is no Esc.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : form.data(),
                        Qt::Key_Escape, Qt::ShiftModifier);
        // Shift+Esc went to whichever widget had focus, falling back to the window, and left the
        // window open.
        QVERIFY(form && form->isVisible());
        // A plain Esc, even on a button, closes and deletes the window without opening anything.
        QTest::keyClick(form->button(about::kMailButton), Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(form.isNull());
        QVERIFY(desktop.opened.empty());
        QCOMPARE(about::CurrentInfoForm(), nullptr);
    }
};

QTEST_MAIN(OpenFailureTest)
#include "open_failure_test.moc"
