// How a list comes to the main window on a Linux desktop, under Qt's offscreen
// platform: named on the command line, dropped, or picked in an open dialog
// that starts where the last list was; the options remembered across starts.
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
#include <sys/stat.h>

using lk::MessageIcon;
using lk::test::AtTheDrop;
using lk::test::DragAndDrop;
using lk::test::Fixture;
using lk::test::Q;
using lk::test::Remembered;
using lk::test::TempDir;

namespace {

// The message for a name that leads to no list, with the reason.
QString NotFound(const char* reason)
{
    return QStringLiteral("Datei nicht gefunden! (%1)").arg(QString::fromUtf8(reason));
}
const QString kOneList = QStringLiteral(
    "Listenkamm filtert eine Liste auf einmal. Bitte ziehen Sie genau eine Datei auf das Fenster.");

} // namespace

class DesktopOpenTest : public QObject
{
    Q_OBJECT

private slots:
    // Each test starts with nothing remembered; its windows share what they leave.
    void init() { lk::test::TestSettings nothing(Remembered::Nothing); }

    // 1. "listenkamm DATEI" names a list; the window takes it as "&Pfad" would.
    void fileArgument()
    {
        QCOMPARE(lk::gui::ListFromCommandLine({"listenkamm"}), std::nullopt);
        QCOMPARE(lk::gui::ListFromCommandLine({"listenkamm", "/daten/kunden.csv"}),
                 std::optional<std::string>("/daten/kunden.csv"));

        TempDir dir;
        const std::string list = dir.write("kunden.csv", "a\r\n");
        Fixture f(Remembered::AsLeft);
        lk::gui::Form1& w = f.window;
        w.ChooseGivenFile(list);
        QVERIFY(f.boxes.shown.empty());
        QCOMPARE(w.CurrFilenameLBL->text(), Q(list));
        QVERIFY(w.Btn.at(8)->isEnabled());
        QCOMPARE(w.windowTitle(), QStringLiteral("kunden.csv – Listenkamm"));

        // A name relative to the working folder becomes the full path.
        const QString before = QDir::currentPath();
        QDir::setCurrent(Q(dir.path()));
        Fixture relative(Remembered::AsLeft);
        relative.window.ChooseGivenFile("kunden.csv");
        QDir::setCurrent(before);
        QCOMPARE(relative.window.CurrFilenameLBL->text(), Q(list));
    }

    // A list that cannot be chosen: the message names the reason as the
    // command line does, and "(kein)" stays.
    void fileArgumentRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("readRefused");
        QTest::addColumn<bool>("lookUpRefused");
        QTest::addColumn<QString>("message");
        QTest::newRow("fehlt") << "fehlt.csv" << false << false
                               << NotFound("Datei oder Ordner nicht vorhanden");
        QTest::newRow("Ordner") << "ordner" << false << false << NotFound("ist ein Ordner");
        QTest::newRow("Pipe") << "pipe" << false << false << NotFound("ist eine Pipe (FIFO)");
        QTest::newRow("versteckt")
            << ".versteckt.csv" << false << false << NotFound("versteckte Datei");
        QTest::newRow("Nachsehen verweigert")
            << "kunden.csv" << false << true << NotFound("Zugriff verweigert");
        QTest::newRow("nicht lesbar")
            << "kunden.csv" << true << false
            << "Fehler:\n\nDie Datei \"%1\" konnte nicht gelesen werden (Keine Berechtigung)."
               "\n\nEs wurde nichts verändert.";
    }

    void fileArgumentRefused()
    {
        QFETCH(QString, name);
        QFETCH(bool, readRefused);
        QFETCH(bool, lookUpRefused);
        QFETCH(QString, message);
        TempDir dir;
        dir.write("kunden.csv", "a\r\n");
        dir.write(".versteckt.csv", "a\r\n");
        std::filesystem::create_directory(dir.file("ordner"));
        QCOMPARE(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
        const std::string path = dir.file(name.toStdString());
        Fixture f(Remembered::AsLeft);
        lk::gui::Form1& w = f.window;
        {
            // root may read and look at anything: the refusal comes through
            // the seam.
            lk::sys::ScopedOps restore;
            if (readRefused) {
                lk::sys::Current().open = [](const char*, int, mode_t) {
                    errno = EACCES;
                    return -1;
                };
            }
            if (lookUpRefused) {
                lk::sys::Current().stat = [](const char*, struct stat*) {
                    errno = EACCES;
                    return -1;
                };
            }
            w.ChooseGivenFile(path);
        }
        QCOMPARE(f.boxes.shown.size(), size_t(1));
        QCOMPARE(f.boxes.shown[0].icon, MessageIcon::Critical);
        QString expected = message.contains(QLatin1String("%1")) ? message.arg(Q(path)) : message;
        if (readRefused) {
            // The reason is the system's own words, in whatever language it speaks.
            QVERIFY2(f.boxes.shown[0].text.startsWith(expected.section('(', 0, 0)),
                     qPrintable(f.boxes.shown[0].text));
            QVERIFY(f.boxes.shown[0].text.endsWith(QStringLiteral("nichts verändert.")));
        } else {
            QCOMPARE(f.boxes.shown[0].text, expected);
        }
        QCOMPARE(w.CurrFilenameLBL->text(), QStringLiteral("(kein)"));
        QVERIFY(!w.Btn.at(8)->isEnabled());
        QCOMPARE(w.windowTitle(), QStringLiteral("Listenkamm"));
    }

    // 2. One local file dropped is chosen; anything else gets the hint.
    void dropOneList()
    {
        TempDir dir;
        const std::string list = dir.write("kunden.csv", "a\r\n");
        const std::string other = dir.write("lieferanten.csv", "b\r\n");
        Fixture f(Remembered::AsLeft);
        lk::gui::Form1& w = f.window;
        QVERIFY(w.acceptDrops());
        QVERIFY(DragAndDrop(w, {QUrl::fromLocalFile(Q(list))}));
        QVERIFY(f.boxes.shown.empty());
        QCOMPARE(w.CurrFilenameLBL->text(), Q(list));
        QVERIFY(w.Btn.at(8)->isEnabled());
        QCOMPARE(QApplication::focusWidget(), w.Btn.at(8));

        const QList<QList<QUrl>> refused = {
            {QUrl::fromLocalFile(Q(list)), QUrl::fromLocalFile(Q(other))},
            {QUrl::fromLocalFile(Q(dir.path()))},
            {QUrl(QStringLiteral("https://www.tannwerk.example/liste.csv"))},
        };
        for (const QList<QUrl>& urls : refused) {
            f.boxes.shown.clear();
            QVERIFY(DragAndDrop(w, urls));
            QCOMPARE(f.boxes.shown.size(), size_t(1));
            QCOMPARE(f.boxes.shown[0].text, kOneList);
            QCOMPARE(f.boxes.shown[0].icon, MessageIcon::Information);
            QCOMPARE(w.CurrFilenameLBL->text(), Q(list));
        }

        // What the drag carried when it entered counts, even when the source
        // hands over nothing at the drop; a drag that left counts for nothing.
        f.boxes.shown.clear();
        QVERIFY(DragAndDrop(w, {QUrl::fromLocalFile(Q(other))}, AtTheDrop::NoData));
        QCOMPARE(w.CurrFilenameLBL->text(), Q(other));
        QVERIFY(!DragAndDrop(w, {QUrl::fromLocalFile(Q(list))}, AtTheDrop::LeftFirst));
        QCOMPARE(w.CurrFilenameLBL->text(), Q(other));
        QVERIFY(f.boxes.shown.empty());
        f.Choose(list);

        // A dropped file that has gone: the usual message, with the reason.
        f.boxes.shown.clear();
        QVERIFY(DragAndDrop(w, {QUrl::fromLocalFile(Q(dir.file("weg.csv")))}));
        QCOMPARE(f.boxes.shown.size(), size_t(1));
        QCOMPARE(f.boxes.shown[0].text, NotFound("Datei oder Ordner nicht vorhanden"));
        QCOMPARE(w.CurrFilenameLBL->text(), Q(list));
    }

    // 3. The open dialog starts in the documents folder, then in the folder of
    // the last chosen list, across starts; a folder that has gone falls back.
    void openDialogFolder()
    {
        TempDir dir;
        std::filesystem::create_directory(dir.file("Vertrieb"));
        const std::string list = dir.write("Vertrieb/kunden.csv", "a\r\n");
        {
            Fixture f(Remembered::AsLeft);
            f.dialog.answers.push_back(list);
            f.window.Btn.at(5)->click();
            QCOMPARE(f.dialog.requests.at(0).initialFolder.value_or(""), lk::DocumentsFolder());
            QVERIFY(f.dialog.requests.at(0).initialFolder.value_or("") != lk::ProgramFolder());
        }
        {
            Fixture f(Remembered::AsLeft); // the next start
            f.window.Btn.at(5)->click();
            QCOMPARE(f.dialog.requests.at(0).initialFolder.value_or(""),
                     dir.file("Vertrieb") + "/");
        }
        std::filesystem::remove_all(dir.file("Vertrieb"));
        {
            Fixture f(Remembered::AsLeft);
            f.window.Btn.at(5)->click();
            QCOMPARE(f.dialog.requests.at(0).initialFolder.value_or(""), lk::DocumentsFolder());
        }
    }

    // 4. The options and the separator are remembered across starts, in the
    // configuration folder.
    void rememberedOptions()
    {
        {
            Fixture f(Remembered::AsLeft);
            QTest::mouseClick(f.window.MultiColCHK, Qt::LeftButton, {}, QPoint(5, 6));
            f.window.SepCharLST->setCurrentIndex(2);
            QTest::mouseClick(f.window.ULCaseCHK, Qt::LeftButton, {}, QPoint(5, 6));
        }
        QVERIFY(QFile::exists(lk::test::ProcessConfigHome().file()));
        {
            Fixture f(Remembered::AsLeft); // the next start
            lk::gui::Form1& w = f.window;
            QVERIFY(w.MultiColCHK->isChecked());
            QVERIFY(w.ULCaseCHK->isChecked());
            QCOMPARE(w.SepCharLST->currentText(), QStringLiteral("Semikolon"));
            QVERIFY(w.SepCharLST->isEnabled());
            QVERIFY(w.SepCharLBL->isEnabled());
            QCOMPARE(w.SepCharLST->count(), 5);
            QTest::mouseClick(w.MultiColCHK, Qt::LeftButton, {}, QPoint(5, 6));
        }
        {
            Fixture f(Remembered::AsLeft);
            QVERIFY(!f.window.MultiColCHK->isChecked());
            QVERIFY(!f.window.SepCharLST->isEnabled());
            QCOMPARE(f.window.SepCharLST->currentText(), QStringLiteral("Semikolon"));
        }
        // A separator code that is not in the list leaves "Tabulator".
        {
            QSettings settings(lk::test::ProcessConfigHome().file(), QSettings::NativeFormat);
            settings.setValue(QStringLiteral("Optionen/Spaltentrenner"), 124);
        }
        Fixture f(Remembered::AsLeft);
        QCOMPARE(f.window.SepCharLST->currentText(), QStringLiteral("Tabulator"));
    }

    // "&Pfad" opens the desktop's own dialog where the platform has one (here
    // it has none: Qt's), under the program's title, text lists first.
    void openDialogOffersTextListsFirst()
    {
        Fixture f(Remembered::AsLeft);
        f.window.SetOpenFileDialog(nullptr); // the window's own
        QString title;
        QStringList filters;
        bool onlyQtsOwn = true;
        QTimer::singleShot(0, [&] {
            auto* shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(shown);
            title = shown->windowTitle();
            filters = shown->nameFilters();
            onlyQtsOwn = shown->testOption(QFileDialog::DontUseNativeDialog);
            shown->reject();
        });
        f.window.Btn.at(5)->click();
        QCOMPARE(title, QStringLiteral("Bitte wählen Sie die zu öffnende Textliste ..."));
        QCOMPARE(filters, QStringList({QStringLiteral("Textlisten (*.txt *.csv *.tsv *.lst)"),
                                       QStringLiteral("Alle Dateien (*)")}));
        QVERIFY(!onlyQtsOwn);
    }

    // 12. Qt's open dialog opens large enough for its columns.
    void openDialogSize()
    {
        QWidget parent;
        lk::gui::QtOpenFileDialog dialog(&parent);
        QSize size;
        QList<QHeaderView::ResizeMode> modes;
        QTimer::singleShot(0, [&] {
            auto* shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(shown);
            size = shown->size();
            if (auto* details = shown->findChild<QTreeView*>(QStringLiteral("treeView"))) {
                for (int column = 0; column < details->header()->count(); ++column) {
                    modes << details->header()->sectionResizeMode(column);
                }
            }
            shown->reject();
        });
        lk::OpenFileRequest request;
        request.title = "Titel";
        request.filter = "Alle Dateien (*)";
        QCOMPARE(dialog.Ask(request), std::nullopt);
        QVERIFY(size.width() >= lk::gui::kFileDialogSize.width());
        QVERIFY(size.height() >= lk::gui::kFileDialogSize.height());
        QCOMPARE(modes, QList<QHeaderView::ResizeMode>(
                            {QHeaderView::Stretch, QHeaderView::ResizeToContents,
                             QHeaderView::ResizeToContents, QHeaderView::ResizeToContents}));
    }
};

QTEST_MAIN(DesktopOpenTest)
#include "desktop_open_test.moc"
