/*
 * Drives the real Qt information window: its fixed frame and control geometry, captions, fonts,
 * tooltips, focus order, access keys, cursor, placement on the primary screen, and the single
 * instance that ShowInfoForm hands out until it is closed. Each test shows the window over a
 * recording desktop or a Qt desktop with a stub URL opener, and cleanup closes and deletes
 * whatever window is current so the next test starts without one. The last tests check how
 * addresses are converted to QUrl and that the help page beside the program explains every
 * message.
 */
#include "about/core/info_form.hpp"
#include "about/info_window.hpp"
#include "about/qt_desktop.hpp"
#include "kobaltsammlung/files.hpp"
#include "kobaltsammlung/shell.hpp"
#include "kobaltsammlung/sysinfo.hpp"
#include "recording_desktop.hpp"

#include <QApplication>
#include <QDate>
#include <QFile>
#include <QFrame>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QtTest>

using lk::test::RecordingDesktop;
namespace about = lk::about;

namespace {

// Follows the focus chain from the widget to the next widget that accepts Tab focus, skipping
// labels and other widgets without it; if none is found the loop ends back at the widget itself,
// which is then returned.
QWidget* NextTabStop(QWidget* widget)
{
    QWidget* next = widget->nextInFocusChain();
    while (next != widget && !(next->focusPolicy() & Qt::TabFocus)) {
        next = next->nextInFocusChain();
    }
    return next;
}

QString Caption(const QPushButton* button)
{
    // Long captions are wrapped with explicit line breaks, so they are joined with spaces to
    // compare against a one-line caption.
    return button->text().replace(QLatin1Char('\n'), QLatin1Char(' '));
}

// Takes a guarded pointer so a window already deleted is skipped. The window deletes itself on
// close, but only through a posted deferred delete; flushing those events here makes the deletion
// happen now, so CurrentInfoForm no longer returns it.
void Unload(QPointer<about::InfoForm> form)
{
    if (form) {
        form->close();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

std::string Kernel610()
{
    return "6.1.0-18-amd64";
}

} // namespace

class InfoWindowTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test, so a window left open by a failing test does not become the shared
    // instance of the next one.
    void cleanup() { Unload(about::CurrentInfoForm()); }

    void frameTitleAndSize()
    {
        RecordingDesktop desktop;
        about::InfoForm* form = about::ShowInfoForm(desktop);
        QVERIFY(form != nullptr);
        QCOMPARE(form->windowTitle(), QStringLiteral("Info über Listenkamm"));
        QCOMPARE(form->size(), QSize(626, 424));
        // Equal minimum and maximum sizes keep the window from being resized.
        QCOMPARE(form->minimumSize(), form->maximumSize());
        // No parent and not modal, so the main window stays usable while it is open.
        QVERIFY(form->parentWidget() == nullptr);
        QVERIFY(!form->isModal());
        const Qt::WindowFlags flags = form->windowFlags();
        // A tool window with only a close box; the minimize and maximize hints must be absent.
        QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        // Closing deletes the window, which the single-instance tests rely on.
        QVERIFY(form->testAttribute(Qt::WA_DeleteOnClose));
        QVERIFY(!form->windowIcon().isNull());
    }

    void controlsAtTheirFixedPlaces()
    {
        RecordingDesktop desktop;
        about::InfoForm* form = about::ShowInfoForm(desktop);
        QCOMPARE(form->banner()->geometry(), QRect(6, 8, 61, 409));
        QCOMPARE(form->infoLabel()->geometry(), QRect(76, 8, 541, 361));
        QCOMPARE(form->separatorLine()->geometry(), QRect(76, 371, 544, 2));
        QCOMPARE(form->button(4)->geometry(), QRect(76, 380, 85, 37));
        QCOMPARE(form->button(0)->geometry(), QRect(166, 380, 105, 37));
        QCOMPARE(form->button(1)->geometry(), QRect(276, 380, 113, 37));
        QCOMPARE(form->button(3)->geometry(), QRect(546, 380, 75, 37));
        // The index set skips 2; button(2) returns null rather than a widget.
        QVERIFY(form->button(2) == nullptr);

        QCOMPARE(Caption(form->button(4)), QStringLiteral("&Wer ist Tannwerk?"));
        QCOMPARE(Caption(form->button(0)), QStringLiteral("&Mail an Tannwerk schreiben"));
        QCOMPARE(Caption(form->button(1)), QStringLiteral("Die Startseite von &Tannwerk öffnen"));
        QCOMPARE(Caption(form->button(3)), QStringLiteral("Fenster &schliessen"));
        // No button may be the default or become it when it gets focus.
        for (int index : {0, 1, 3, 4}) {
            QPushButton* button = form->button(index);
            QVERIFY(!button->isDefault());
            QVERIFY(!button->autoDefault());
            // Every line of a wrapped caption fits into its button.
            for (const QString& line : button->text().split(QLatin1Char('\n'))) {
                QString shown = line;
                // The access-key ampersand is not drawn, so it is removed before measuring.
                shown.remove(QLatin1Char('&'));
                QVERIFY2(button->fontMetrics().horizontalAdvance(shown) < button->width(),
                         qPrintable(line));
            }
        }
        QVERIFY(!form->banner()->pixmap().isNull());
        // The full banner image is kept and scaled down by the label into its 61 by 409 pixel
        // area.
        QCOMPARE(form->banner()->pixmap().size(), QSize(224, 1020));
        QVERIFY(form->banner()->hasScaledContents());
    }

    void informationTextWithTheCurrentYear()
    {
        RecordingDesktop desktop;
        about::InfoForm* form = about::ShowInfoForm(desktop);
        const QString text = form->infoLabel()->text();
        QVERIFY(text.startsWith(
            QString::fromStdString("Listenkamm" + lk::AppVersionText(0) +
                                   " – ... filtert im Nu Doubletten aus Textlisten.\n\n")));
        // The span ends at the year read from the clock, so the window is built with the running
        // year rather than a fixed one.
        const QString span = QStringLiteral("1995–%1").arg(QDate::currentDate().year());
        QVERIFY2(text.contains(span), qPrintable(text));
        QVERIFY(!text.contains(QLatin1Char('\r')));
        QVERIFY(text.endsWith(QStringLiteral("unter www.tannwerk.example")));
        QVERIFY(form->infoLabel()->wordWrap());
        // The label takes no focus, so Tab moves only among the four buttons.
        QCOMPARE(form->infoLabel()->focusPolicy(), Qt::NoFocus);

        const QFont font = form->infoLabel()->font();
        QCOMPARE(font.family(), QStringLiteral("Arial"));
        QCOMPARE(font.pointSizeF(), 9.75);
        QCOMPARE(font.weight(), QFont::Normal);
        QVERIFY(!font.italic());
    }

    void tooltips()
    {
        RecordingDesktop desktop;
        about::InfoForm* form = about::ShowInfoForm(desktop);
        QCOMPARE(form->button(4)->toolTip(),
                 QStringLiteral("... startet Ihren Web-Browser mit dem Ziel "
                                "https://www.tannwerk.example/ueber_tannwerk.htm"));
        QCOMPARE(form->button(0)->toolTip(),
                 QStringLiteral("... startet Ihr E-Mail-Programm für eine Nachricht an mich unter "
                                "''support@tannwerk.example''"));
        QCOMPARE(form->button(1)->toolTip(),
                 QStringLiteral("... startet Ihren Web-Browser mit dem Ziel "
                                "https://www.tannwerk.example"));
        QCOMPARE(form->button(3)->toolTip(), QStringLiteral("... bringt Sie zurück zum Programm"));
        QCOMPARE(form->banner()->toolTip(),
                 QStringLiteral("Klicken Sie hier, um noch mehr interessante "
                                "Tannwerk-Programme kennenzulernen ..."));
    }

    void tabOrderStartsOnWhoIsTannwerk()
    {
        RecordingDesktop desktop;
        about::InfoForm* form = about::ShowInfoForm(desktop);
        // Focus is only assigned once the window is active, so the test waits for that first.
        QVERIFY(QTest::qWaitForWindowActive(form));
        QCOMPARE(QApplication::focusWidget(), form->button(4));
        QCOMPARE(NextTabStop(form->button(4)), form->button(0));
        QCOMPARE(NextTabStop(form->button(0)), form->button(1));
        QCOMPARE(NextTabStop(form->button(1)), form->button(3));
        // The chain wraps from the close button back to the first button.
        QCOMPARE(NextTabStop(form->button(3)), form->button(4));

        // A real Tab key press must follow the same order as the chain.
        QTest::keyClick(form, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form->button(0));
    }

    void eachButtonOpensItsTarget()
    {
        // Set directly rather than through a scoped guard, and put back before any check, so a
        // failing comparison does not leave the fixed release in force for later tests.
        const lk::KernelReleaseQuery saved = lk::CurrentKernelReleaseQuery();
        lk::CurrentKernelReleaseQuery() = &Kernel610;
        RecordingDesktop desktop;
        QPointer<about::InfoForm> form = about::ShowInfoForm(desktop);
        // The mail, site and maker-about buttons, then a left and a right click on the banner:
        // only the left click counts, giving four opened addresses.
        QTest::mouseClick(form->button(0), Qt::LeftButton);
        QTest::mouseClick(form->button(1), Qt::LeftButton);
        QTest::mouseClick(form->button(4), Qt::LeftButton);
        QTest::mouseClick(form->banner(), Qt::LeftButton);
        QTest::mouseClick(form->banner(), Qt::RightButton);
        lk::CurrentKernelReleaseQuery() = saved;

        QCOMPARE(desktop.opened.size(), size_t{4});
        QCOMPARE(desktop.opened[0].url, "mailto:support@tannwerk.example?subject=Listenkamm" +
                                            lk::AppVersionText(0) + " unter Linux 6.1.0");
        QCOMPARE(desktop.opened[1].url, std::string("https://www.tannwerk.example"));
        QCOMPARE(desktop.opened[2].url,
                 std::string("https://www.tannwerk.example/ueber_tannwerk.htm"));
        QCOMPARE(desktop.opened[3].url, std::string("https://www.tannwerk.example"));
        QVERIFY(desktop.messages.empty());
        QVERIFY(form && form->isVisible()); // links leave the window open

        // The close button closes and unloads the window without opening anything; the guarded
        // pointer turns null once the deferred delete has run.
        QTest::mouseClick(form->button(3), Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(form.isNull());
        QVERIFY(about::CurrentInfoForm() == nullptr);
        QCOMPARE(desktop.opened.size(), size_t{4});
    }

    void accessKeysPressTheButtons()
    {
        RecordingDesktop desktop;
        about::InfoForm* form = about::ShowInfoForm(desktop);
        QVERIFY(QTest::qWaitForWindowActive(form));
        // Alt plus the underlined letter presses the button: T for the site button, W for the
        // maker-about button.
        QTest::keyClick(form, Qt::Key_T, Qt::AltModifier);
        QTest::keyClick(form, Qt::Key_W, Qt::AltModifier);
        // Polls until both addresses have been recorded rather than checking once.
        QTRY_COMPARE(desktop.opened.size(), size_t{2});
        QCOMPARE(desktop.opened[0].url, std::string("https://www.tannwerk.example"));
        QCOMPARE(desktop.opened[1].url,
                 std::string("https://www.tannwerk.example/ueber_tannwerk.htm"));
    }

    void bannerHasItsOwnMousePointer()
    {
        RecordingDesktop desktop;
        about::InfoForm* form = about::ShowInfoForm(desktop);
        const QCursor cursor = form->banner()->cursor();
        // A bitmap cursor is set only on the banner; the form itself keeps the standard arrow.
        QCOMPARE(cursor.shape(), Qt::BitmapCursor);
        QCOMPARE(cursor.pixmap().size(), QSize(32, 32));
        QCOMPARE(cursor.hotSpot(), QPoint(12, 12));
        QCOMPARE(form->cursor().shape(), Qt::ArrowCursor);
    }

    void oneWindowForTwoShowsAndAFreshOneAfterClosing()
    {
        RecordingDesktop desktop;
        QPointer<about::InfoForm> first = about::ShowInfoForm(desktop);
        // Edits the first window so the second show can prove it returns the same object unchanged
        // rather than a reloaded one.
        first->infoLabel()->setText(QStringLiteral("geändert"));
        first->move(3, 4);
        QPointer<about::InfoForm> second = about::ShowInfoForm(desktop);
        QCOMPARE(second.data(), first.data());
        // Showing the open window again loads nothing anew.
        QCOMPARE(second->infoLabel()->text(), QStringLiteral("geändert"));
        QCOMPARE(second->pos(), QPoint(3, 4));
        int infoWindows = 0;
        // Counts top-level windows of the form's class, proving a second show did not create
        // another hidden one.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            infoWindows += qobject_cast<about::InfoForm*>(widget) != nullptr ? 1 : 0;
        }
        QCOMPARE(infoWindows, 1);

        // The close box unloads it like "Fenster schliessen": the next show loads anew.
        first->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(first.isNull());
        // After the close, ShowInfoForm builds a new window that carries the original text again.
        QPointer<about::InfoForm> third = about::ShowInfoForm(desktop);
        QVERIFY(third);
        QVERIFY(third->infoLabel()->text().startsWith(
            QString::fromStdString("Listenkamm" + lk::AppVersionText(0))));
        QVERIFY(third->isVisible());
    }

    // In the corner of a small screen, else in the middle; always within the
    // area that panels leave free.
    void placementOnThePrimaryScreen()
    {
        struct Case
        {
            QRect available;
            QPoint pos;
        };
        // Worked example: the 626 by 424 window in an area of 800 by 600 leaves 174 and 176
        // pixels, halved to 87 and 88. In these cases a width of 640 or less or a height of 480 or
        // less puts the window at the area's top-left corner, which includes the area's own
        // origin, as 0,32 shows. Centred positions add the origin too: 64 plus half of 1230 gives
        // 679, and 1920 plus half of 654 gives 2247.
        const Case cases[] = {
            {{0, 0, 640, 480}, {0, 0}},
            {{0, 0, 1024, 480}, {0, 0}},
            {{0, 0, 640, 1024}, {0, 0}},
            {{0, 0, 320, 200}, {0, 0}},
            {{0, 32, 800, 480}, {0, 32}}, // a panel leaves 480 of 512 lines
            {{0, 0, 641, 481}, {7, 28}},  // 15 and 57 to spare, halved down
            {{0, 0, 800, 600}, {87, 88}},
            {{0, 0, 1024, 768}, {199, 172}},
            {{0, 0, 1920, 1080}, {647, 328}},
            {{64, 0, 1856, 1080}, {679, 328}},    // a panel at the left
            {{1920, 0, 1280, 1024}, {2247, 300}}, // a second screen to the right
        };
        for (const Case& c : cases) {
            QCOMPARE(about::InfoForm::PlacementIn(c.available), c.pos);
        }

        RecordingDesktop desktop;
        about::InfoForm* form = about::ShowInfoForm(desktop);
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        // The shown window is placed by the same rule within the primary screen's area left free
        // by panels.
        QCOMPARE(form->pos(), about::InfoForm::PlacementIn(available));
    }

    void staysAfterTheMainWindowClosesAndTheProgramEndsWithIt()
    {
        // A stand-in for the main window: the program ends when its last
        // window closes, and the information window counts as one.
        auto* mainWindow = new QWidget;
        // Deletes itself on close like a real main window, so it is gone rather than hidden once
        // closed.
        mainWindow->setAttribute(Qt::WA_DeleteOnClose);
        mainWindow->show();
        RecordingDesktop desktop;
        QPointer<about::InfoForm> form = about::ShowInfoForm(desktop);
        QVERIFY(QTest::qWaitForWindowExposed(form));

        bool stillRunning = false;
        QTimer::singleShot(0, mainWindow, [mainWindow] { mainWindow->close(); });
        QTimer::singleShot(200, form, [&] {
            stillRunning = true;
            form->close();
        });
        // A guard that ends the loop with code 2 if the windows never close, so a hang fails the
        // test instead of blocking it.
        QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(2); });
        const bool quitOnLast = QGuiApplication::quitOnLastWindowClosed();
        QGuiApplication::setQuitOnLastWindowClosed(true);
        // Returns 0 only if the loop ended when the last window closed, before the guard fired.
        const int code = QCoreApplication::exec();
        // Restores the setting so later tests are not quit by closing their windows.
        QGuiApplication::setQuitOnLastWindowClosed(quitOnLast);
        QVERIFY(stillRunning);
        QCOMPARE(code, 0);
    }

    // A message from the information window (here: no program took an
    // address) gives the focus back to it when it closes, not to the main
    // window that the information window covers.
    void aMessageGivesTheFocusBackToTheWindowThatShowedIt()
    {
        QWidget mainWindow;
        mainWindow.show();
        QVERIFY(QTest::qWaitForWindowActive(&mainWindow));
        about::QtDesktop desktop;
        // An opener that always fails makes the Qt desktop show its error box.
        desktop.SetUrlOpener([](const QUrl&) { return false; });
        about::InfoForm* form = about::ShowInfoForm(desktop);
        QVERIFY(QTest::qWaitForWindowActive(form));
        QWidget* shownOver = nullptr;
        // Runs inside the modal box's own event loop, which the click below enters and which lasts
        // until OK is pressed.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            shownOver = box->parentWidget();
            QVERIFY(QTest::qWaitForWindowActive(box));
            box->button(QMessageBox::Ok)->click();
        });
        QTest::mouseClick(form->button(1), Qt::LeftButton);
        // The box was parented to the information window, not to the main window underneath.
        QCOMPARE(shownOver, static_cast<QWidget*>(form));
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(form));
        // Focus returns to the very button that was clicked.
        QCOMPARE(QApplication::focusWidget(), form->button(1));
    }

    void desktopUrlsForQt()
    {
        const QUrl mail = about::ToQUrl(
            "mailto:support@tannwerk.example?subject=Listenkamm (V1.1.4) unter Linux 6.1.0");
        // The subject with spaces and parentheses must survive the conversion and decode back to
        // the same text.
        QVERIFY(mail.isValid());
        QCOMPARE(mail.scheme(), QStringLiteral("mailto"));
        QCOMPARE(mail.path(), QStringLiteral("support@tannwerk.example"));
        QCOMPARE(mail.query(QUrl::FullyDecoded),
                 QStringLiteral("subject=Listenkamm (V1.1.4) unter Linux 6.1.0"));

        // A local path with a space and an umlaut becomes a local file URL that maps back to the
        // same path.
        const QUrl file = about::ToQUrl(lk::DesktopAddress("/tmp/Meine Listen/hilfe ü.htm"));
        QVERIFY(file.isLocalFile());
        QCOMPARE(file.toLocalFile(), QStringLiteral("/tmp/Meine Listen/hilfe ü.htm"));

        // A bare host name gains the https scheme.
        QCOMPARE(about::ToQUrl(lk::DesktopAddress("www.funkblatt.example")),
                 QUrl(QStringLiteral("https://www.funkblatt.example")));
    }

    void helpPageLiesBesideTheProgram()
    {
        // The build copies the help page into the program's folder, where
        // "&Hilfe" finds it.
        const std::string programFolder = LISTENKAMM_APP_DIR "/";
        RecordingDesktop desktop;
        // The folder string ends in a slash because the page name is appended to it directly.
        lk::OpenHelpIn(desktop, "", false, programFolder);
        QCOMPARE(desktop.opened.size(), size_t{1});
        QCOMPARE(desktop.opened[0].url, lk::DesktopAddress(programFolder + "hilfe.htm"));
        QVERIFY(desktop.messages.empty());

        QFile page(QString::fromStdString(programFolder + "hilfe.htm"));
        QVERIFY(page.open(QIODevice::ReadOnly));
        // Whitespace is collapsed so the checks match however the HTML is wrapped.
        const QString html = QString::fromUtf8(page.readAll()).simplified();
        QVERIFY(html.contains(QStringLiteral("<meta charset=\"utf-8\">")));
        QVERIFY(!html.contains(QStringLiteral("<script"), Qt::CaseInsensitive));
        // Nothing of the hidden sample-list command: Strg only for "Pfad", "Ende"
        // and the similar entries.
        QVERIFY(!html.contains(QStringLiteral("BeispielListe"), Qt::CaseInsensitive));
        // Removes the allowed Ctrl shortcut markups; Strg+Q may appear but need not, and any other
        // mention of Strg left over fails the check below.
        QString otherKeys = html;
        otherKeys.remove(QStringLiteral("<kbd>Strg</kbd>+<kbd>O</kbd>"))
            .remove(QStringLiteral("<kbd>Strg</kbd>+<kbd>Q</kbd>"))
            .remove(QStringLiteral("<kbd>Strg</kbd>+<kbd>E</kbd>"));
        QVERIFY(html.contains(QStringLiteral("<kbd>Strg</kbd>+<kbd>O</kbd>")));
        QVERIFY(html.contains(QStringLiteral("<kbd>Strg</kbd>+<kbd>E</kbd>")));
        QVERIFY(!otherKeys.contains(QStringLiteral("Strg")));
        // Every message the program shows is explained.
        const QStringList messages = {
            QStringLiteral("Datei nicht gefunden!"),
            QStringLiteral("vereinbarte Spaltentrennzeichen"),
            QStringLiteral("wurde komplett gefiltert"),
            QStringLiteral("konnte keine Sicherungskopie"),
            QStringLiteral("kann nicht gefiltert werden: Der Ordner"),
            QStringLiteral("von einem anderen Filterlauf bearbeitet"),
            QStringLiteral("während des Filterns von einem anderen Programm"),
            QStringLiteral("nicht auf den Datenträger geschrieben werden"),
            QStringLiteral("konnte nicht gelesen werden"),
            QStringLiteral("reicht der Arbeitsspeicher nicht aus"),
            QStringLiteral("mehr als 2147483647 Einträge"),
            QStringLiteral("bearbeitet zurzeit Ihre Daten!"),
            QStringLiteral("Es gibt bereits eine Sicherungskopie"),
            QStringLiteral("Die Online-Hilfe konnte leider nicht gefunden werden"),
            QStringLiteral("Unerwarteter Fehler"),
        };
        // Each listed phrase is a fragment of a message the program shows and must appear
        // somewhere in the page.
        for (const QString& message : messages) {
            QVERIFY2(html.contains(message), qPrintable(message));
        }
    }
};

QTEST_MAIN(InfoWindowTest)
#include "info_window_test.moc"
