// The main window under Qt's offscreen platform, with its dialogs answered by
// fakes.
#include "app/core/file_choice.hpp"
#include "app/form1.hpp"
#include "app/program.hpp"
#include "kobaltsammlung/files.hpp"
#include "kobaltsammlung/sys.hpp"
#include "support/temp_dir.hpp"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QtTest>

#include <cerrno>
#include <deque>
#include <filesystem>
#include <functional>
#include <stdexcept>

using lk::MessageIcon;
using lk::gui::Form1;
using lk::test::TempDir;

namespace {

class FakeBoxes : public lk::gui::MessageBoxes
{
public:
    struct Shown
    {
        QString text;
        MessageIcon icon;
    };
    std::vector<Shown> shown;
    QStringList questions;
    std::deque<bool> answers; // true: Yes
    std::function<void()> onShow;

    void Show(QWidget*, const QString& text, MessageIcon icon) override
    {
        shown.push_back({text, icon});
        if (onShow) {
            onShow();
        }
    }
    bool AskYesNo(QWidget*, const QString& text) override
    {
        questions << text;
        const bool yes = answers.empty() ? false : answers.front();
        if (!answers.empty()) {
            answers.pop_front();
        }
        return yes;
    }
};

class FakeDialog : public lk::OpenFileDialog
{
public:
    std::vector<lk::OpenFileRequest> requests;
    std::deque<std::optional<std::string>> answers;

    std::optional<std::string> Ask(const lk::OpenFileRequest& request) override
    {
        requests.push_back(request);
        if (answers.empty()) {
            return std::nullopt;
        }
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

// Counts the commands that other parts of the program attach.
class CountingForm : public Form1
{
public:
    int help = 0, info = 0, partner = 0, sample = 0;

protected:
    void OpenHelp() override { ++help; }
    void ShowInfoWindow() override { ++info; }
    void OpenPartnerSite() override { ++partner; }
    void WriteSampleList() override { ++sample; }
};

const QString kEndQuestion = QStringLiteral(
    "Warnung: Listenkamm bearbeitet zurzeit Ihre Daten! Wollen Sie das Programm wirklich jetzt "
    "schon beenden?");

std::string ManyLines(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "Zeile " + std::to_string(i % (count / 2)) + "\r\n";
    }
    return text;
}

} // namespace

class Form1Test : public QObject
{
    Q_OBJECT

private:
    // A window with fake dialogs, shown.
    struct Fixture
    {
        CountingForm window;
        FakeBoxes boxes;
        FakeDialog dialog;
        Fixture()
        {
            window.SetMessageBoxes(&boxes);
            window.SetOpenFileDialog(&dialog);
            window.show();
            QApplication::setActiveWindow(&window);
            active = QTest::qWaitForWindowActive(&window);
        }
        bool active = false;
        void Choose(const std::string& path)
        {
            dialog.answers.push_back(path);
            window.Btn.at(5)->click();
        }
    };

private slots:
    void initialState()
    {
        Fixture f;
        Form1& w = f.window;
        QVERIFY(f.active);
        QCOMPARE(w.windowTitle(), QStringLiteral("Listenkamm"));
        QCOMPARE(w.CurrFilenameLBL->text(), QStringLiteral("(kein)"));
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
        QVERIFY(!w.SBARPanels[2]->text().trimmed().isEmpty()); // time
        QVERIFY(!w.SBARPanels[3]->text().trimmed().isEmpty()); // date
        QVERIFY(!w.Busy());

        // Fixed size from the design's twips, minimise but no maximise, centred.
        QCOMPARE(w.size(), QSize(610, 307));
        QCOMPARE(w.minimumSize(), w.maximumSize());
        QVERIFY(w.windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY((w.frameGeometry().center() - screen.center()).manhattanLength() <= 12);
        QCOMPARE(w.Btn.at(8)->geometry(), QRect(402, 20, 55, 55));
        QVERIFY(w.Btn.at(8)->font().bold());
        QVERIFY(!w.Btn.at(9)->font().bold());
        auto* path = qobject_cast<QPushButton*>(w.Btn.at(5));
        QVERIFY(path && !path->autoDefault() && !path->isDefault());

        // Focus starts on "&Pfad"; Tab passes over the disabled controls.
        QCOMPARE(QApplication::focusWidget(), w.Btn.at(5));
        const QList<QWidget*> order = {w.MultiColCHK, w.ULCaseCHK,  w.Btn.at(9),
                                       w.Btn.at(10),  w.Btn.at(25), w.Btn.at(5)};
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
        QCOMPARE(w.ReadOptions().SeparatorCode, 59);

        QTest::mouseClick(w.MultiColCHK, Qt::LeftButton, {}, QPoint(5, 6));
        QVERIFY(!w.SepCharLST->isEnabled());
        QVERIFY(!w.SepCharLBL->isEnabled());
        QCOMPARE(w.SepCharLST->currentIndex(), 2);
        QTest::mouseClick(w.MultiColCHK, Qt::LeftButton, {}, QPoint(5, 6));
        QCOMPARE(w.SepCharLST->currentText(), QStringLiteral("Semikolon"));

        QTest::mouseClick(w.ULCaseCHK, Qt::LeftButton, {}, QPoint(5, 6));
        QVERIFY(w.ReadOptions().CaseSensitive);
        QVERIFY(w.ReadOptions().MultiColumn);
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
        w.Btn.at(5)->click();
        QCOMPARE(w.CurrFilenameLBL->text(), QStringLiteral("(kein)"));
        QVERIFY(!w.Btn.at(8)->isEnabled());
        QCOMPARE(f.dialog.requests.size(), size_t(1));
        const lk::OpenFileRequest& r = f.dialog.requests[0];
        QCOMPARE(QString::fromStdString(r.title),
                 QStringLiteral("Bitte wählen Sie die zu öffnende Textliste ..."));
        QCOMPARE(QString::fromStdString(r.filter), QStringLiteral("Alle Dateien (*)"));
        QCOMPARE(r.initialFolder.value_or(""), lk::ProgramFolder());
        QVERIFY(r.fileName.empty());

        // A pick, by the access key Alt+P.
        f.dialog.answers.push_back(first);
        // An access key presses its button as a short animation.
        QTest::keyClick(w.windowHandle(), Qt::Key_P, Qt::AltModifier);
        QTRY_COMPARE(f.dialog.requests.size(), size_t(2));
        QCOMPARE(w.CurrFilenameLBL->text(), QString::fromStdString(first));
        QVERIFY(w.Btn.at(8)->isEnabled());

        // The chosen path is preset; a name without a dot can be picked; cancel keeps it.
        f.Choose(second);
        QCOMPARE(f.dialog.requests[2].fileName, first);
        QVERIFY(!f.dialog.requests[2].initialFolder);
        QCOMPARE(w.CurrFilenameLBL->text(), QString::fromStdString(second));
        f.dialog.answers.push_back(std::nullopt);
        w.Btn.at(5)->click();
        QCOMPARE(w.CurrFilenameLBL->text(), QString::fromStdString(second));
        QVERIFY(w.Btn.at(8)->isEnabled());
    }

    void fullRun()
    {
        TempDir dir;
        const std::string input = "Apfel\r\nBirne\r\n\r\nAPFEL\r\nbirne\r\nKiwi";
        const std::string path = dir.write("kunden.txt", input);
        Fixture f;
        Form1& w = f.window;
        f.Choose(path);
        bool progressShownAtMessage = false;
        f.boxes.onShow = [&] { progressShownAtMessage = w.PB->isVisible(); };
        QTest::keyClick(w.windowHandle(), Qt::Key_S, Qt::AltModifier);
        QTRY_COMPARE(f.boxes.shown.size(), size_t(1));

        QCOMPARE(TempDir::read(path), std::string("Apfel\r\nBirne\r\nKiwi\r\n"));
        QCOMPARE(TempDir::read(path + ".BAK"), input);
        QCOMPARE(f.boxes.shown.size(), size_t(1));
        QCOMPARE(f.boxes.shown[0].icon, MessageIcon::Information);
        QCOMPARE(f.boxes.shown[0].text,
                 QStringLiteral("Fertig: Die Datei \"%1\" wurde komplett gefiltert.\n\nAktueller "
                                "Status: 3 Einträge insgesamt, 2 Doubletten gefunden und entfernt.")
                     .arg(QString::fromStdString(path)));
        QVERIFY(progressShownAtMessage);
        QCOMPARE(w.SBARPanels[0]->text(), QStringLiteral(" 3 Einträge "));
        QCOMPARE(w.SBARPanels[1]->text(), QStringLiteral(" 2 Doubletten gefunden "));
        QVERIFY(w.PB->isHidden());
        QVERIFY(w.Btn.at(8)->isEnabled());
        QVERIFY(!w.Busy());
        QVERIFY(!w.ProgramEnded());
        QVERIFY(w.isVisible());
    }

    void runReadsTheWindowsOptions()
    {
        TempDir dir;
        const std::string input = "k1;x\r\nk2\r\nk1;y\r\n";
        const std::string path = dir.write("tabelle.txt", input);
        Fixture f;
        Form1& w = f.window;
        f.Choose(path);
        w.MultiColCHK->setChecked(true);
        w.SepCharLST->setCurrentIndex(2);
        // Another entry picked while the run goes does not change the run, nor
        // the separator its warning names.
        QTimer::singleShot(0, &w, [&] { w.SepCharLST->setCurrentIndex(1); });
        w.Btn.at(8)->click();
        QCOMPARE(f.boxes.shown.size(), size_t(1));
        QCOMPARE(f.boxes.shown[0].icon, MessageIcon::Critical);
        QVERIFY(f.boxes.shown[0].text.contains(QStringLiteral("\"Semikolon\"")));
        QCOMPARE(w.SepCharLST->currentText(), QStringLiteral("Komma"));
        QVERIFY(f.boxes.shown[0].text.startsWith(QStringLiteral("Warnung:\n\n")));
        QCOMPARE(TempDir::read(path), input);
        QVERIFY(!std::filesystem::exists(path + ".BAK"));
        QVERIFY(w.Btn.at(8)->isEnabled());

        // A missing file: the message, and nothing else changes.
        w.SetFileLabel(dir.file("fehlt.txt"));
        w.Btn.at(8)->click();
        QCOMPARE(f.boxes.shown.back().text, QStringLiteral("Datei nicht gefunden!"));
        QVERIFY(w.PB->isHidden());
        QVERIFY(!w.Busy());
    }

    void failedBackupEndsTheProgramAfterItsMessage()
    {
        TempDir dir;
        const std::string path = dir.write("liste.txt", "a\r\na\r\n");
        Fixture f;
        Form1& w = f.window;
        f.Choose(path);
        {
            lk::sys::ScopedOps restore;
            lk::sys::Current().link = [](const char*, const char*) {
                errno = EACCES;
                return -1;
            };
            w.Btn.at(8)->click();
        }
        QCOMPARE(f.boxes.shown.size(), size_t(1));
        QCOMPARE(f.boxes.shown[0].icon, MessageIcon::Critical);
        QVERIFY(f.boxes.shown[0].text.endsWith(
            QStringLiteral("Das Programm wird daher jetzt beendet.")));
        QVERIFY(w.ProgramEnded());
        QVERIFY(!w.isVisible());
        QCOMPARE(TempDir::read(path), std::string("a\r\na\r\n"));
    }

    void endWithoutRunEndsAtOnce()
    {
        Fixture f;
        f.window.Btn.at(9)->click();
        QVERIFY(f.boxes.questions.isEmpty());
        QVERIFY(f.window.ProgramEnded());
        QVERIFY(!f.window.isVisible());
    }

    void closeWithoutRunClosesWithoutAsking()
    {
        Fixture f;
        QVERIFY(f.window.close());
        QVERIFY(f.boxes.questions.isEmpty());
        QVERIFY(!f.window.isVisible());
        QVERIFY(!f.window.ProgramEnded());
    }

    // "&Ende" or closing the window while a run is under way: the question;
    // Yes ends the program and touches nothing, No lets the run go on.
    void endDuringRun_data()
    {
        QTest::addColumn<bool>("byClose");
        QTest::addColumn<bool>("yes");
        QTest::newRow("Ende, Nein") << false << false;
        QTest::newRow("Ende, Ja") << false << true;
        QTest::newRow("Schliessen, Nein") << true << false;
        QTest::newRow("Schliessen, Ja") << true << true;
    }
    void endDuringRun()
    {
        QFETCH(bool, byClose);
        QFETCH(bool, yes);
        TempDir dir;
        const std::string input = ManyLines(2000);
        const std::string path = dir.write("gross.txt", input);
        Fixture f;
        Form1& w = f.window;
        f.Choose(path);
        f.boxes.answers = {yes};
        QString panelAtPump;
        bool progressVisibleAtPump = false;
        // Runs at the first check point of the run, inside its event pump.
        QTimer::singleShot(0, &w, [&] {
            panelAtPump = w.SBARPanels[0]->text();
            progressVisibleAtPump = w.PB->isVisible();
            if (byClose) {
                w.close();
            } else {
                w.Btn.at(9)->click();
            }
        });
        w.Btn.at(8)->click();

        QCOMPARE(panelAtPump, QStringLiteral(" 0 Einträge "));
        QVERIFY(progressVisibleAtPump);
        QCOMPARE(f.boxes.questions, QStringList{kEndQuestion});
        if (yes) {
            QVERIFY(w.ProgramEnded());
            QVERIFY(!w.isVisible());
            QVERIFY(f.boxes.shown.empty()); // no report, nothing written
            QCOMPARE(TempDir::read(path), input);
            QVERIFY(!std::filesystem::exists(path + ".BAK"));
            QCOMPARE(w.SBARPanels[0]->text(),
                     QStringLiteral(" 0 Einträge ")); // no line walked after
        } else {
            QVERIFY(!w.ProgramEnded());
            QVERIFY(w.isVisible());
            QCOMPARE(f.boxes.shown.size(), size_t(1));
            QCOMPARE(f.boxes.shown[0].icon, MessageIcon::Information);
            QCOMPARE(w.SBARPanels[0]->text(), QStringLiteral(" 1000 Einträge "));
            QVERIFY(std::filesystem::exists(path + ".BAK"));
            QVERIFY(!w.Busy());
        }
    }

    void noSecondRunWhileOneIsUnderWay()
    {
        TempDir dir;
        const std::string input = ManyLines(2000);
        const std::string path = dir.write("gross.txt", input);
        const std::string other = dir.write("andere.txt", "x\r\nx\r\n");
        Fixture f;
        Form1& w = f.window;
        f.Choose(path);
        bool startEnabledAfterPick = true;
        QTimer::singleShot(0, &w, [&] {
            // "&Pfad" stays usable during a run, but "&Start" stays disabled.
            f.Choose(other);
            startEnabledAfterPick = w.Btn.at(8)->isEnabled();
            // Even a direct press of "&Start" starts nothing.
            w.Btn_Click(8);
        });
        w.Btn.at(8)->click();

        QVERIFY(!startEnabledAfterPick);
        QCOMPARE(f.boxes.shown.size(), size_t(1)); // the one report of the first run
        QVERIFY(f.boxes.shown[0].text.contains(QString::fromStdString(path)));
        QCOMPARE(TempDir::read(other), std::string("x\r\nx\r\n"));
        QVERIFY(!std::filesystem::exists(other + ".BAK"));
        QCOMPARE(w.CurrFilenameLBL->text(), QString::fromStdString(other));
        QVERIFY(w.Btn.at(8)->isEnabled());
        QVERIFY(!w.Busy());
    }

    void unexpectedErrorIsReportedAndWindowStaysUsable()
    {
        TempDir dir;
        const std::string path = dir.write("kunden.txt", "a\r\nb\r\n");
        Fixture f;
        Form1& w = f.window;
        f.Choose(path);
        {
            lk::sys::ScopedOps restore;
            lk::sys::Current().fstat = [](int, struct stat*) -> int {
                throw std::runtime_error("Lesefehler im Test");
            };
            w.Btn.at(8)->click();
        }
        QCOMPARE(f.boxes.shown.size(), size_t(1));
        QCOMPARE(f.boxes.shown[0].icon, MessageIcon::Critical);
        QVERIFY(f.boxes.shown[0].text.contains(QStringLiteral("Lesefehler im Test")));
        QVERIFY(!w.Busy());
        QVERIFY(w.PB->isHidden());
        QVERIFY(w.Btn.at(8)->isEnabled());

        // The next run works.
        w.Btn.at(8)->click();
        QCOMPARE(f.boxes.shown.back().icon, MessageIcon::Information);
        QCOMPARE(TempDir::read(path), std::string("a\r\nb\r\n"));
    }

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

    // The real boxes: title, icons, German buttons, Yes the default.
    void messageBoxesSpeakGerman()
    {
        QVERIFY(lk::gui::SetUpApplication(*qApp));
        lk::gui::QtMessageBoxes boxes;
        QWidget parent;
        parent.show();
        QString title, yes, no, ok;
        QMessageBox::Icon questionIcon = QMessageBox::NoIcon, criticalIcon = QMessageBox::NoIcon;
        bool yesIsDefault = false;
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
        QVERIFY(!boxes.AskYesNo(&parent, kEndQuestion));
        QCOMPARE(title, QStringLiteral("Listenkamm"));
        QCOMPARE(questionIcon, QMessageBox::Question);
        QCOMPARE(yes, QStringLiteral("&Ja"));
        QCOMPARE(no, QStringLiteral("&Nein"));
        QVERIFY(yesIsDefault);

        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            criticalIcon = box->icon();
            ok = box->button(QMessageBox::Ok)->text();
            box->button(QMessageBox::Ok)->click();
        });
        boxes.Show(&parent, QStringLiteral("Datei nicht gefunden!"), MessageIcon::Critical);
        QCOMPARE(criticalIcon, QMessageBox::Critical);
        QCOMPARE(ok, QStringLiteral("OK"));
    }

    void mouseAndModifierCodes()
    {
        using lk::gui::MouseButtonCode;
        using lk::gui::ShiftStateCode;
        QCOMPARE(MouseButtonCode(Qt::LeftButton), int16_t(1));
        QCOMPARE(MouseButtonCode(Qt::RightButton), int16_t(2));
        QCOMPARE(MouseButtonCode(Qt::MiddleButton), int16_t(4));
        QCOMPARE(MouseButtonCode(Qt::BackButton), int16_t(0));
        QCOMPARE(ShiftStateCode(Qt::ShiftModifier | Qt::ControlModifier), int16_t(3));
        QCOMPARE(ShiftStateCode(Qt::AltModifier | Qt::ShiftModifier), int16_t(5));
        QCOMPARE(ShiftStateCode(Qt::MetaModifier | Qt::KeypadModifier), int16_t(0));
    }
};

QTEST_MAIN(Form1Test)
#include "form1_test.moc"
