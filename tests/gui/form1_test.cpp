// The main window under Qt's offscreen platform: its controls, commands and
// dialogs.
#include "app/gesture.hpp"
#include "form1_fixture.hpp"

#include <QLocale>
#include <QRegularExpression>

using lk::MessageIcon;
using lk::gui::Form1;
using lk::test::CountingForm;
using lk::test::Fixture;
using lk::test::kEndQuestion;
using lk::test::ManyLines;
using lk::test::TempDir;

// Each private slot is one test case, and QTEST_MAIN runs them in declaration order. Every slot
// except messageBoxesSpeakGerman builds its own Fixture, so a window and its fake dialog and boxes
// never carry over from one slot to the next.
class Form1Test : public QObject
{
    Q_OBJECT

private slots:
    void initialState()
    {
        Fixture f;
        Form1& w = f.window;
        QVERIFY(f.active);
        QCOMPARE(w.windowTitle(), QStringLiteral("Listenkamm"));
        QCOMPARE(w.CurrFilenameLBL->text(), QStringLiteral("(kein)"));
        // Btn[8] stays disabled until a file has been picked; fileSelection shows it turning on
        // after the first successful choice.
        QVERIFY(!w.Btn.at(8)->isEnabled());
        for (int index : {5, 9, 10, 25}) {
            QVERIFY(w.Btn.at(index)->isEnabled());
        }
        QVERIFY(!w.MultiColCHK->isChecked());
        QVERIFY(!w.ULCaseCHK->isChecked());
        QVERIFY(!w.SepCharLST->isEnabled());
        QVERIFY(!w.SepCharLBL->isEnabled());
        QCOMPARE(w.SepCharLST->currentText(), QStringLiteral("Tabulator"));
        QVERIFY(w.PB->isHidden());
        QCOMPARE(w.SBARPanels[0]->text(), QString());
        QCOMPARE(w.SBARPanels[1]->text(), QString());
        // The time panel changes from second to second, so it is only checked for being non-empty.
        QVERIFY(!w.SBARPanels[2]->text().trimmed().isEmpty()); // time
        // The date as a German reader writes it, whatever the system's language.
        QVERIFY2(QRegularExpression(QStringLiteral("^ \\d{2}\\.\\d{2}\\.\\d{2}$"))
                     .match(w.SBARPanels[3]->text())
                     .hasMatch(),
                 qPrintable(w.SBARPanels[3]->text()));
        QVERIFY(!w.Busy());

        // Fixed size, minimise but no maximise, centred.
        QCOMPARE(w.size(), QSize(610, 307));
        // Equal minimum and maximum sizes are what make the window fixed; the exact 610×307 is
        // checked just above.
        QCOMPARE(w.minimumSize(), w.maximumSize());
        QVERIFY(w.windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // Exact centring is not required: the frame's centre may sit up to 12 pixels from the
        // screen's centre, counting the x and y offsets together.
        QVERIFY((w.frameGeometry().center() - screen.center()).manhattanLength() <= 12);
        QCOMPARE(w.Btn.at(8)->geometry(), QRect(402, 20, 55, 55));
        QVERIFY(w.Btn.at(8)->font().bold());
        QVERIFY(!w.Btn.at(9)->font().bold());
        auto* path = qobject_cast<QPushButton*>(w.Btn.at(5));
        // qobject_cast gives null if Btn[5] is not a QPushButton, which fails this check. A
        // QPushButton with autoDefault set becomes the default button while it has focus, and
        // focus starts here.
        QVERIFY(path && !path->autoDefault() && !path->isDefault());

        // Focus starts on "&Pfad"; Tab passes over the disabled controls.
        QCOMPARE(QApplication::focusWidget(), w.Btn.at(5));
        // "&Regeln…" (what counts as the same entry) follows the options.
        // The commands as they stand, left to right.
        const QList<QWidget*> order = {w.MultiColCHK, w.ULCaseCHK, w.RulesBTN, w.Btn.at(25),
                                       w.Btn.at(10),  w.Btn.at(9), w.Btn.at(5)};
        // Each Tab must land on the next listed control. The list ends back on Btn[5], so the
        // cycle closes without ever stopping on the disabled Btn[8], SepCharLST or SepCharLBL.
        for (QWidget* next : order) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
    }

    void separatorListAndOptionToggles()
    {
        Fixture f;
        Form1& w = f.window;
        QCOMPARE(w.SepCharLST->count(), 5);
        const QStringList names = {"Tabulator", "Komma", "Semikolon", "Doppelpunkt", "Leerzeichen"};
        // These are the character codes of the named separators: tab 9, comma 44, semicolon 59,
        // colon 58, space 32.
        const QList<int> codes = {9, 44, 59, 58, 32};
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(w.SepCharLST->itemText(i), names[i]);
            QCOMPARE(w.SepCharLST->itemData(i).toInt(), codes[i]);
        }

        QTest::mouseClick(w.MultiColCHK, Qt::LeftButton, {}, QPoint(5, 6));
        QVERIFY(w.MultiColCHK->isChecked());
        QVERIFY(w.SepCharLST->isEnabled());
        QVERIFY(w.SepCharLBL->isEnabled());
        w.SepCharLST->setCurrentIndex(2);
        // ReadOptions reports the code stored as item data, not the index: index 2 is "Semikolon",
        // so 59.
        QCOMPARE(w.ReadOptions().separatorCode, 59);

        QTest::mouseClick(w.MultiColCHK, Qt::LeftButton, {}, QPoint(5, 6));
        QVERIFY(!w.SepCharLST->isEnabled());
        QVERIFY(!w.SepCharLBL->isEnabled());
        // Unchecking only disables the list. The chosen entry stays, and it shows again when the
        // box is checked at the next click.
        QCOMPARE(w.SepCharLST->currentIndex(), 2);
        QTest::mouseClick(w.MultiColCHK, Qt::LeftButton, {}, QPoint(5, 6));
        QCOMPARE(w.SepCharLST->currentText(), QStringLiteral("Semikolon"));

        QTest::mouseClick(w.ULCaseCHK, Qt::LeftButton, {}, QPoint(5, 6));
        // After three clicks MultiColCHK is checked again, and one click has checked ULCaseCHK, so
        // ReadOptions reports both options.
        QVERIFY(w.ReadOptions().caseSensitive);
        QVERIFY(w.ReadOptions().multiColumn);
    }

    void fileSelection()
    {
        TempDir dir;
        const std::string first = dir.write("kunden.txt", "a\r\n");
        const std::string second = dir.write("lieferanten", "b\r\n");
        Fixture f;
        Form1& w = f.window;

        // Cancel at the first use: nothing changes.
        f.dialog.answers.push_back(std::nullopt);
        // The queued nullopt stands for Cancel. One click uses one answer and records one request,
        // which is why the count is 1.
        w.Btn.at(5)->click();
        QCOMPARE(w.CurrFilenameLBL->text(), QStringLiteral("(kein)"));
        QVERIFY(!w.Btn.at(8)->isEnabled());
        QCOMPARE(f.dialog.requests.size(), size_t(1));
        const lk::OpenFileRequest& r = f.dialog.requests[0];
        QCOMPARE(QString::fromStdString(r.title),
                 QStringLiteral("Bitte wählen Sie die zu öffnende Textliste ..."));
        QCOMPARE(QString::fromStdString(r.filter),
                 QStringLiteral("Textlisten (*.txt *.csv *.tsv *.lst);;Alle Dateien (*)"));
        // On first use the request opens in the documents folder with no file name. Once a file
        // has been chosen, the request carries that name and no folder, as requests[2] shows
        // below.
        QCOMPARE(r.initialFolder.value_or(""), lk::DocumentsFolder());
        QVERIFY(r.fileName.empty());

        // A pick, by the access key Alt+P.
        f.dialog.answers.push_back(first);
        // An access key presses its button as a short animation.
        QTest::keyClick(w.windowHandle(), Qt::Key_P, Qt::AltModifier);
        // The access key presses the button through a short animation, so the click arrives after
        // a delay. QTRY_COMPARE polls until the second request appears.
        QTRY_COMPARE(f.dialog.requests.size(), size_t(2));
        QCOMPARE(w.CurrFilenameLBL->text(), QString::fromStdString(first));
        QVERIFY(w.Btn.at(8)->isEnabled());

        // The chosen path is preset; a name without a dot can be picked; cancel keeps it.
        f.Choose(second);
        // requests[2] is the third request, the one made by f.Choose; it is preset with the first
        // pick.
        QCOMPARE(f.dialog.requests[2].fileName, first);
        QVERIFY(!f.dialog.requests[2].initialFolder);
        QCOMPARE(w.CurrFilenameLBL->text(), QString::fromStdString(second));
        f.dialog.answers.push_back(std::nullopt);
        w.Btn.at(5)->click();
        QCOMPARE(w.CurrFilenameLBL->text(), QString::fromStdString(second));
        QVERIFY(w.Btn.at(8)->isEnabled());
    }

    void endWithoutRunEndsAtOnce()
    {
        Fixture f;
        // With no run under way, Btn[9] ends the program without asking, and ProgramEnded turns
        // true.
        f.window.Btn.at(9)->click();
        QVERIFY(f.boxes.questions.isEmpty());
        QVERIFY(f.window.ProgramEnded());
        QVERIFY(!f.window.isVisible());
    }

    void closeWithoutRunClosesWithoutAsking()
    {
        Fixture f;
        // Closing the window hides it but, unlike Btn[9], leaves ProgramEnded false.
        QVERIFY(f.window.close());
        QVERIFY(f.boxes.questions.isEmpty());
        QVERIFY(!f.window.isVisible());
        QVERIFY(!f.window.ProgramEnded());
    }

    // Only the first row, a left button with exactly Shift and Ctrl, counts as the gesture. Adding
    // Alt, dropping a key, or using another button gives 0.
    void sampleListGestureAndAttachedCommands_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<int>("expected");
        const auto shiftCtrl = Qt::ShiftModifier | Qt::ControlModifier;
        QTest::newRow("links, Umschalt+Strg")
            << Qt::LeftButton << Qt::KeyboardModifiers(shiftCtrl) << 1;
        QTest::newRow("links, Umschalt+Strg+Alt")
            << Qt::LeftButton << Qt::KeyboardModifiers(shiftCtrl | Qt::AltModifier) << 0;
        QTest::newRow("links, Strg")
            << Qt::LeftButton << Qt::KeyboardModifiers(Qt::ControlModifier) << 0;
        QTest::newRow("links, Umschalt")
            << Qt::LeftButton << Qt::KeyboardModifiers(Qt::ShiftModifier) << 0;
        QTest::newRow("links") << Qt::LeftButton << Qt::KeyboardModifiers() << 0;
        QTest::newRow("rechts, Umschalt+Strg")
            << Qt::RightButton << Qt::KeyboardModifiers(shiftCtrl) << 0;
        QTest::newRow("Mitte, Umschalt+Strg")
            << Qt::MiddleButton << Qt::KeyboardModifiers(shiftCtrl) << 0;
    }

    void sampleListGestureAndAttachedCommands()
    {
        QFETCH(Qt::MouseButton, button);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(int, expected);
        Fixture f;
        CountingForm& w = f.window;
        // Press and release are sent separately at one point with the same modifiers, as a real
        // click would be. CountingForm's sample counter tells how often the sample list was
        // opened.
        QTest::mousePress(w.Image3, button, modifiers, QPoint(20, 20));
        QTest::mouseRelease(w.Image3, button, modifiers, QPoint(20, 20));
        QCOMPARE(w.sample, expected);

        QTest::mouseClick(w.Image4, Qt::LeftButton, {}, QPoint(10, 10));
        w.Btn.at(10)->click();
        QTest::keyClick(w.windowHandle(), Qt::Key_I, Qt::AltModifier);
        QTRY_COMPARE(w.info, 1);
        QCOMPARE(w.partner, 1);
        QCOMPARE(w.help, 1);
        QCOMPARE(w.info, 1);
        QCOMPARE(w.Image4->toolTip(),
                 QStringLiteral("Klicken Sie hier für die neuesten Infos des Funkblatt-Magazins!"));
        QVERIFY(w.Image3->toolTip().isEmpty());
    }

    // The real boxes: title, icons, German buttons, Yes the default but
    // before a loss.
    void messageBoxesSpeakGerman()
    {
        // SetUpApplication changes the shared qApp, and the next line checks that the default
        // QLocale is now German.
        QVERIFY(lk::gui::SetUpApplication(*qApp));
        // Qt's own dialogs give dates and numbers in German too.
        QCOMPARE(QLocale().language(), QLocale::German);
        lk::gui::QtMessageBoxes boxes;
        QWidget parent;
        parent.show();
        QString title, yes, no, ok;
        QMessageBox::Icon questionIcon = QMessageBox::NoIcon, criticalIcon = QMessageBox::NoIcon;
        bool yesIsDefault = false;
        // AskYesNo blocks in the box's own event loop, so a zero timer is what reaches the box
        // once it is open. A failing QVERIFY in the lambda returns only from the lambda, while
        // still recording the failure.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            title = box->windowTitle();
            questionIcon = box->icon();
            yes = box->button(QMessageBox::Yes)->text();
            no = box->button(QMessageBox::No)->text();
            yesIsDefault = box->defaultButton() == box->button(QMessageBox::Yes);
            box->button(QMessageBox::No)->click();
        });
        // Clicking "Nein" must make AskYesNo return false.
        QVERIFY(!boxes.AskYesNo(&parent, kEndQuestion));
        QCOMPARE(title, QStringLiteral("Listenkamm"));
        QCOMPARE(questionIcon, QMessageBox::Question);
        QCOMPARE(yes, QStringLiteral("&Ja"));
        QCOMPARE(no, QStringLiteral("&Nein"));
        QVERIFY(yesIsDefault);

        // A question whose "Ja" loses something: "Nein" is the default, Enter
        // answers it.
        QMessageBox::Icon safeIcon = QMessageBox::NoIcon;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            safeIcon = box->icon();
            QTest::keyClick(box, Qt::Key_Return);
        });
        QVERIFY(!boxes.AskYesNoDefaultNo(&parent, QStringLiteral("Trotzdem filtern?")));
        QCOMPARE(safeIcon, QMessageBox::Question);

        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            criticalIcon = box->icon();
            ok = box->button(QMessageBox::Ok)->text();
            box->button(QMessageBox::Ok)->click();
        });
        // Show blocks until the timer's lambda clicks OK.
        boxes.Show(&parent, QStringLiteral("Datei nicht gefunden!"), MessageIcon::Critical);
        QCOMPARE(criticalIcon, QMessageBox::Critical);
        QCOMPARE(ok, QStringLiteral("OK"));
    }

    // Every button with every set of Shift, Ctrl, Alt and Meta: only the left
    // button with Shift and Ctrl and without Alt is the gesture.
    void sampleListGestureOnlyLeftWithShiftAndCtrl()
    {
        // The bit order used below follows this array: bit 0 is Shift, 1 Ctrl, 2 Alt, 3 Meta.
        const Qt::KeyboardModifier keys[] = {Qt::ShiftModifier, Qt::ControlModifier,
                                             Qt::AltModifier, Qt::MetaModifier};
        for (const Qt::MouseButton button :
             {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton, Qt::BackButton}) {
            // The 16 values of set cover every subset of the four keys.
            for (unsigned set = 0; set < 16; ++set) {
                Qt::KeyboardModifiers modifiers;
                for (unsigned bit = 0; bit < 4; ++bit) {
                    modifiers.setFlag(keys[bit], (set >> bit & 1U) != 0);
                }
                // (set & 7) == 3 means Shift and Ctrl on, Alt off, with Meta either way. For
                // example, set 11 (Shift, Ctrl, Meta) is expected to be the gesture with the left
                // button, while set 7 (with Alt) is not.
                const bool expected = button == Qt::LeftButton && (set & 7U) == 3U;
                // The failure message names the button number and the subset, so a failing
                // combination can be told apart.
                QVERIFY2(lk::gui::IsSampleListGesture(button, modifiers) == expected,
                         qPrintable(QStringLiteral("%1/%2").arg(int(button)).arg(set)));
            }
        }
    }
};

// QTEST_MAIN creates the application and runs every slot. A slot ending in _data supplies the rows
// of the slot with the same name.
QTEST_MAIN(Form1Test)
#include "form1_test.moc"
