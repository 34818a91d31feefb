// A filter run as the main window shows it, under Qt's offscreen platform.
#include "form1_fixture.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>

using lk::MessageIcon;
using lk::gui::Form1;
using lk::test::Fixture;
using lk::test::kEndQuestion;
using lk::test::ManyLines;
using lk::test::TempDir;

namespace {

enum class Fault
{
    Missing,
    Unreadable,
    Throws,
    NoBackup,
    DiskFull,
    Locked,
    FolderRefused,
};

void InstallFault(Fault fault, lk::sys::Ops& os)
{
    switch (fault) {
    case Fault::Missing:
        break;
    case Fault::Unreadable:
        os.open = [](const char* p, int flags, mode_t mode) {
            if ((flags & O_ACCMODE) == O_RDONLY && std::string(p).ends_with("liste.txt")) {
                errno = EACCES;
                return -1;
            }
            return lk::sys::RealOps().open(p, flags, mode);
        };
        break;
    case Fault::Throws:
        os.fstat = [](int, struct stat*) -> int { throw std::runtime_error("Lesefehler im Test"); };
        break;
    case Fault::NoBackup:
        os.link = [](const char*, const char*) {
            errno = EACCES;
            return -1;
        };
        break;
    case Fault::DiskFull:
        os.writev = [](int, const iovec*, int) -> ssize_t {
            errno = ENOSPC;
            return -1;
        };
        break;
    case Fault::Locked:
        os.flock = [](int, int) {
            errno = EWOULDBLOCK;
            return -1;
        };
        break;
    case Fault::FolderRefused:
        os.open = [](const char* p, int flags, mode_t mode) {
            if ((flags & O_CREAT) != 0) {
                errno = EROFS;
                return -1;
            }
            return lk::sys::RealOps().open(p, flags, mode);
        };
        break;
    }
}

// The values a progress bar showed, one for each time it was painted.
class PaintedValues final : public QObject
{
public:
    explicit PaintedValues(QProgressBar* bar) : bar_(bar) { bar->installEventFilter(this); }
    QList<int> values;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            values << bar_->value();
        }
        return false;
    }

private:
    QProgressBar* bar_;
};

} // namespace

class Form1RunTest : public QObject
{
    Q_OBJECT

private slots:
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
                                "Status: 3 Einträge insgesamt, 2 Doubletten gefunden und entfernt."
                                "\n\nDazu wurde 1 leere Zeile entfernt. Das Original liegt in "
                                "\"kunden.txt.BAK\".")
                     .arg(QString::fromStdString(path)));
        QCOMPARE(f.boxes.shown[0].offer, QStringLiteral("Entfernte Zeilen &anzeigen…"));
        QVERIFY(progressShownAtMessage);
        QCOMPARE(w.SBARPanels[0]->text(), QStringLiteral(" 3 Einträge "));
        QCOMPARE(w.SBARPanels[1]->text(), QStringLiteral(" 2 Doubletten gefunden "));
        QVERIFY(w.PB->isHidden());
        QVERIFY(w.Btn.at(8)->isEnabled());
        QVERIFY(!w.Busy());
        QVERIFY(!w.ProgramEnded());
        QVERIFY(w.isVisible());
    }

    // The final message offers the removed lines only when the run removed
    // any, be they duplicates or empty lines.
    void removedLinesOfferedOnlyWhenThereAreAny_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("offered");
        QTest::newRow("Doubletten") << "a\r\nb\r\nA\r\n" << true;
        QTest::newRow("nur leere Zeilen") << "a\r\n\r\nb\r\n" << true;
        QTest::newRow("nichts") << "a\r\nb\r\n" << false;
    }

    void removedLinesOfferedOnlyWhenThereAreAny()
    {
        QFETCH(QString, input);
        QFETCH(bool, offered);
        TempDir dir;
        const std::string path = dir.write("kunden.txt", input.toStdString());
        Fixture f;
        f.Choose(path);
        f.window.Btn.at(8)->click();
        QCOMPARE(f.boxes.shown.size(), size_t(1));
        QVERIFY(f.boxes.shown[0].text.startsWith(QStringLiteral("Fertig:")));
        QCOMPARE(!f.boxes.shown[0].offer.isEmpty(), offered);
    }

    // After a file is chosen, a run or a refused question the focus is on
    // "&Start"; during a run, while the buttons are held, on the window
    // itself. Never on "&Ende", where the space bar ends the program.
    void focusGoesToTheNextStep()
    {
        TempDir dir;
        const std::string path = dir.write("gross.txt", ManyLines(2000));
        const std::string other = dir.write("klein.txt", "a\r\nb\r\n");
        Fixture f;
        Form1& w = f.window;
        QWidget* const start = w.Btn.at(8);
        const auto focus = [] { return QApplication::focusWidget(); };

        f.Choose(path);
        QCOMPARE(focus(), start);

        // A run started while "&Pfad" has the focus; "Nein" to "&Ende" meanwhile.
        w.Btn.at(5)->setFocus();
        QWidget* duringRun = nullptr;
        QWidget* afterNo = nullptr;
        f.boxes.answers = {false};
        QTimer::singleShot(0, &w, [&] {
            duringRun = focus();
            QTest::keyClick(&w, Qt::Key_Q, Qt::ControlModifier);
            afterNo = focus();
        });
        w.Btn.at(8)->click();
        QCOMPARE(f.boxes.questions, QStringList{kEndQuestion});
        QCOMPARE(duringRun, static_cast<QWidget*>(&w));
        QCOMPARE(afterNo, static_cast<QWidget*>(&w));
        QCOMPARE(focus(), start);

        // "Nein" to replacing the backup the run made.
        w.Btn.at(5)->setFocus();
        f.boxes.answers = {false};
        w.Btn.at(8)->click();
        QCOMPARE(f.boxes.questions.size(), qsizetype(2));
        QCOMPARE(focus(), start);

        // A list named when starting or dropped.
        w.Btn.at(5)->setFocus();
        w.ChooseGivenFile(other);
        QCOMPARE(focus(), start);
    }

    // A list larger than the memory goes through four passes; the bar names
    // each and starts again, and a full run takes the name away.
    void passesOfARunInPartsShowOnTheBar()
    {
        TempDir dir;
        const std::string path = dir.write("kunden.txt", "a\r\nb\r\nA\r\n");
        Fixture f;
        Form1& w = f.window;
        w.OnPassStarted(2, 4, 1000);
        QVERIFY(w.PB->isVisible());
        QVERIFY(w.PB->isTextVisible());
        QCOMPARE(w.PB->text(), QStringLiteral("Durchgang 2/4"));
        QCOMPARE(w.PB->value(), 0);
        QCOMPARE(w.PB->maximum(), 1000);
        w.OnPassStarted(3, 4, 16);
        QCOMPARE(w.PB->text(), QStringLiteral("Durchgang 3/4"));
        QCOMPARE(w.PB->maximum(), 16);

        f.Choose(path);
        QTest::keyClick(w.windowHandle(), Qt::Key_S, Qt::AltModifier);
        QTRY_COMPARE(f.boxes.shown.size(), size_t(1));
        QVERIFY(w.PB->isHidden());
        QVERIFY(!w.PB->isTextVisible());
    }

    // On a list of a million lines the bar moves from the start to the end in
    // steps of at most a fiftieth of its length, and is full when the
    // message comes.
    void progressBarMovesSteadilyToTheEnd()
    {
        TempDir dir;
        const std::string path = dir.write("gross.txt", ManyLines(1'000'000));
        Fixture f;
        Form1& w = f.window;
        f.Choose(path);
        PaintedValues painted(w.PB);
        QList<int> paintedAtMessage;
        int maximum = 0;
        f.boxes.onShow = [&] {
            paintedAtMessage = painted.values;
            maximum = w.PB->maximum();
        };
        w.Btn.at(8)->click();
        QCOMPARE(f.boxes.shown.size(), size_t(1));
        QVERIFY(!paintedAtMessage.isEmpty());
        QCOMPARE(paintedAtMessage.back(), maximum);
        int before = 0;
        for (const int value : paintedAtMessage) {
            QVERIFY2(value >= before && (value - before) * 50LL <= maximum,
                     qPrintable(
                         QStringLiteral("%1 after %2 of %3").arg(value).arg(before).arg(maximum)));
            before = value;
        }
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
            // "&Pfad" is disabled during a run, and "&Start" stays disabled.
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
        QCOMPARE(w.CurrFilenameLBL->text(), QString::fromStdString(path));
        QVERIFY(w.Btn.at(8)->isEnabled());
        QVERIFY(!w.Busy());
    }

    // A failing call of the system during a run: its message, and whether the
    // program ends or the window stays usable (it does, a failed backup or
    // write too). The list is as it was either way.
    void runFailures_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<bool>("endsProgram");
        QTest::addColumn<QString>("message");
        QTest::newRow("Datei fehlt")
            << int(Fault::Missing) << false
            << QStringLiteral("Datei nicht gefunden! (Datei oder Ordner nicht vorhanden)");
        QTest::newRow("nicht lesbar")
            << int(Fault::Unreadable) << false
            << QStringLiteral("konnte nicht gelesen werden (Zugriff verweigert)");
        QTest::newRow("Ausnahme") << int(Fault::Throws) << false
                                  << QStringLiteral("Lesefehler im Test");
        // Only the files that are there are named; the window stays open.
        QTest::newRow("keine Sicherung")
            << int(Fault::NoBackup) << false
            << QStringLiteral("liste.txt.BAK\" angelegt werden (Zugriff verweigert). Die Liste "
                              "ist unverändert.");
        QTest::newRow("Datenträger voll")
            << int(Fault::DiskFull) << false
            << QStringLiteral("(kein Platz mehr auf dem Datenträger). Die Liste ist unverändert.");
        // Nothing is done: the window stays open.
        QTest::newRow("gesperrt") << int(Fault::Locked) << false
                                  << QStringLiteral("von einem anderen Filterlauf bearbeitet");
        QTest::newRow("Ordner schreibgeschützt")
            << int(Fault::FolderRefused) << false
            << QStringLiteral("nimmt keine neue Datei auf (Datenträger ist schreibgeschützt)");
    }
    void runFailures()
    {
        QFETCH(int, fault);
        QFETCH(bool, endsProgram);
        QFETCH(QString, message);
        TempDir dir;
        const std::string path = dir.write("liste.txt", "a\r\na\r\n");
        Fixture f;
        Form1& w = f.window;
        f.Choose(path);
        if (fault == int(Fault::Missing)) {
            w.SetFileLabel(dir.file("fehlt.txt"));
        }
        {
            lk::sys::ScopedOps restore;
            InstallFault(static_cast<Fault>(fault), lk::sys::Current());
            w.Btn.at(8)->click();
        }
        QCOMPARE(f.boxes.shown.size(), size_t(1));
        QCOMPARE(f.boxes.shown[0].icon, MessageIcon::Critical);
        QVERIFY2(f.boxes.shown[0].text.contains(message), qPrintable(f.boxes.shown[0].text));
        QCOMPARE(w.ProgramEnded(), endsProgram);
        QCOMPARE(w.isVisible(), !endsProgram);
        QCOMPARE(TempDir::read(path), std::string("a\r\na\r\n"));
        if (!endsProgram) {
            QVERIFY(!w.Busy());
            QVERIFY(w.PB->isHidden());
            // The next run works.
            f.Choose(path);
            w.Btn.at(8)->click();
            QCOMPARE(f.boxes.shown.back().icon, MessageIcon::Information);
            QCOMPARE(TempDir::read(path), std::string("a\r\n"));
        }
    }

    // The chosen list is no longer a list when the run starts: the message
    // names what it is now, as the command line does; nothing is written.
    void listChangedSinceItWasChosen_data()
    {
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("reason");
        QTest::newRow("Ordner") << "Ordner"
                                << "ist ein Ordner";
        QTest::newRow("Pipe") << "Pipe"
                              << "ist eine Pipe (FIFO)";
        QTest::newRow("Verknüpfung ins Leere") << "Verknüpfung"
                                               << "symbolische Verknüpfung ohne Ziel";
    }
    void listChangedSinceItWasChosen()
    {
        QFETCH(QString, now);
        QFETCH(QString, reason);
        TempDir dir;
        const std::string path = dir.write("liste.txt", "a\r\na\r\n");
        Fixture f;
        Form1& w = f.window;
        f.Choose(path);
        QCOMPARE(::unlink(path.c_str()), 0);
        if (now == "Ordner") {
            QCOMPARE(::mkdir(path.c_str(), 0700), 0);
        } else if (now == "Pipe") {
            QCOMPARE(::mkfifo(path.c_str(), 0600), 0);
        } else {
            QCOMPARE(::symlink("weg.txt", path.c_str()), 0);
        }
        w.Btn.at(8)->click();
        QCOMPARE(f.boxes.shown.size(), size_t(1));
        QCOMPARE(f.boxes.shown[0].icon, MessageIcon::Critical);
        QCOMPARE(f.boxes.shown[0].text, QStringLiteral("Datei nicht gefunden! (%1)").arg(reason));
        QCOMPARE(dir.entryCount(), 1u);
        QVERIFY(!w.Busy());
    }

    // An older backup may be the only copy of the original: the window asks
    // before a run replaces it, naming it and the list with their dates and
    // time, "Nein" the default. "Nein" starts nothing.
    void askBeforeReplacingABackup()
    {
        TempDir dir;
        const std::string path = dir.write("liste.txt", "a\r\na\r\n");
        const std::string backup = dir.write("liste.txt.BAK", "Original\r\n");
        const timespec times[2] = {{1797142542, 0}, {1797142542, 0}}; // 13.12.2026 06:15 UTC
        QCOMPARE(::utimensat(AT_FDCWD, backup.c_str(), times, 0), 0);
        const timespec listTimes[2] = {{1797229800, 0}, {1797229800, 0}}; // 14.12.2026 06:30 UTC
        QCOMPARE(::utimensat(AT_FDCWD, path.c_str(), listTimes, 0), 0);
        qputenv("TZ", "UTC");
        tzset();
        for (const bool yes : {false, true}) {
            Fixture f;
            Form1& w = f.window;
            f.Choose(path);
            f.boxes.answers = {yes};
            w.Btn.at(8)->click();
            QCOMPARE(f.boxes.questions.size(), qsizetype(1));
            QCOMPARE(f.boxes.noByDefault, QList<bool>{true});
            QVERIFY2(f.boxes.questions[0].startsWith(QString::fromStdString(
                         "Es gibt bereits eine Sicherungskopie \"" + backup +
                         "\" vom 13.12.2026, 06:15 Uhr. Beim Filtern wird die Datei \"" + path +
                         "\", wie sie jetzt ist (Stand 14.12.2026, 06:30 Uhr)")),
                     qPrintable(f.boxes.questions[0]));
            if (!yes) {
                QVERIFY(f.boxes.shown.empty());
                QCOMPARE(TempDir::read(path), std::string("a\r\na\r\n"));
                QCOMPARE(TempDir::read(backup), std::string("Original\r\n"));
                QVERIFY(!w.Busy());
                QVERIFY(w.Btn.at(8)->isEnabled());
                continue;
            }
            QCOMPARE(f.boxes.shown.size(), size_t(1));
            QCOMPARE(f.boxes.shown[0].icon, MessageIcon::Information);
            QCOMPARE(TempDir::read(path), std::string("a\r\n"));
            QCOMPARE(TempDir::read(backup), std::string("a\r\na\r\n"));

            // The window knows it filtered the list, and that the backup
            // holds it unfiltered; once another program changes the list it
            // no longer does.
            f.boxes.answers = {false};
            w.Btn.at(8)->click();
            QCOMPARE(f.boxes.questions.size(), qsizetype(2));
            QVERIFY2(f.boxes.questions[1].startsWith(QString::fromStdString(
                         "Die Datei \"" + path + "\" wurde bereits gefiltert (Stand ")),
                     qPrintable(f.boxes.questions[1]));
            QVERIFY(f.boxes.questions[1].contains(QString::fromStdString(
                "ungefilterte Fassung liegt in der Sicherungskopie \"" + backup + "\"")));
            QCOMPARE(TempDir::read(backup), std::string("a\r\na\r\n"));
            dir.write("liste.txt", "b\r\nc\r\n");
            w.Btn.at(8)->click();
            QCOMPARE(f.boxes.questions.size(), qsizetype(3));
            QVERIFY(f.boxes.questions[2].startsWith(QStringLiteral("Es gibt bereits")));
            QCOMPARE(f.boxes.noByDefault, QList<bool>({true, true, true}));
        }
        // Without a backup nothing is asked.
        ::unlink(backup.c_str());
        Fixture f;
        f.Choose(path);
        f.window.Btn.at(8)->click();
        QVERIFY(f.boxes.questions.isEmpty());
        QCOMPARE(f.boxes.shown.size(), size_t(1));
    }
};

QTEST_MAIN(Form1RunTest)
#include "form1_run_test.moc"
