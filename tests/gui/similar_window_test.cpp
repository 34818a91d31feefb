// The window of similar entries: found on a list, decided with the keyboard,
// applied as a run with backup; no window where there is nothing to decide.
#include "app/review_window.hpp"
#include "app/similar_window.hpp"
#include "form1_fixture.hpp"

#include <QLabel>
#include <QScreen>
#include <QTreeView>

#include <filesystem>

using lk::MessageIcon;
using lk::gui::SimilarGroupsModel;
using lk::gui::SimilarWindow;
using lk::test::Fixture;
using lk::test::TempDir;

namespace {

// Boxes that take the offer at a given index in the final message.
class OfferTakingBoxes final : public lk::test::FakeBoxes
{
public:
    QStringList offers;
    std::optional<int> take;
    std::optional<int> ShowOffers(QWidget* parent, const QString& text, MessageIcon icon,
                                  const QStringList& offered) override
    {
        Show(parent, text, icon);
        offers = offered;
        return take;
    }
};

QString CheckState(const SimilarGroupsModel& model, int group, int row)
{
    return model.index(row, 0, model.index(group, 0)).data(Qt::CheckStateRole).toInt() ==
                   Qt::Checked
               ? QStringLiteral("weg")
               : QStringLiteral("bleibt");
}

class FakeSaveDialog final : public lk::gui::SaveFileDialog
{
public:
    std::vector<std::string> proposed;
    std::deque<std::optional<std::string>> answers;
    std::optional<std::string> Ask(QWidget*, const std::string& offered) override
    {
        proposed.push_back(offered);
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

// The windows of similar entries over owner (the class has no meta-object
// of its own for findChildren to tell it by).
QList<SimilarWindow*> SimilarWindows(const QWidget& owner)
{
    QList<SimilarWindow*> found;
    for (QWidget* child : owner.findChildren<QWidget*>()) {
        if (auto* window = dynamic_cast<SimilarWindow*>(child)) {
            found << window;
        }
    }
    return found;
}

} // namespace

class SimilarWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void decidedWithTheKeyboardAndApplied()
    {
        TempDir dir;
        const std::string input =
            "Meier, Hans\r\nHans Meier\r\nSchmidt\r\nSchmitt\r\nAnna Berg\r\n";
        const std::string path = dir.write("kunden.txt", input);
        Fixture f;
        f.Choose(path);
        SimilarWindow* window = f.window.CheckSimilar(path);
        QVERIFY(window != nullptr);
        QVERIFY(window->isVisible());
        SimilarGroupsModel& model = window->Model();
        QCOMPARE(model.rowCount(), 2);
        // Each group's lines with their numbers, contents and methods; the
        // first stays, the others go.
        const auto row = [&](int group, int line) {
            const QModelIndex head = model.index(group, 0);
            return QStringList{model.index(line, 0, head).data().toString(),
                               model.index(line, 1, head).data().toString(),
                               model.index(line, 2, head).data().toString(),
                               CheckState(model, group, line)};
        };
        QCOMPARE(row(0, 0), (QStringList{"1", "Meier, Hans", "Wörter", "bleibt"}));
        QCOMPARE(row(0, 1), (QStringList{"2", "Hans Meier", "Wörter", "weg"}));
        QCOMPARE(row(1, 0).mid(0, 2), (QStringList{"3", "Schmidt"}));
        QCOMPARE(row(1, 1), (QStringList{"4", "Schmitt", "Klang", "weg"}));
        QCOMPARE(window->CountLBL->text(), QStringLiteral("2 Zeilen werden entfernt."));

        // The cursor starts on the first line to decide on: line 2.
        QTreeView* view = window->GroupsTRV;
        QCOMPARE(view->currentIndex().data().toString(), QStringLiteral("2"));
        QTest::keyClick(view, Qt::Key_Space);
        QCOMPARE(CheckState(model, 0, 1), QStringLiteral("bleibt"));
        QCOMPARE(window->CountLBL->text(), QStringLiteral("1 Zeile wird entfernt."));
        QTest::keyClick(view, Qt::Key_Space);
        QCOMPARE(CheckState(model, 0, 1), QStringLiteral("weg"));
        // Enter: the next group's line to decide on; the arrows move within.
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(view->currentIndex().data().toString(), QStringLiteral("4"));
        QTest::keyClick(view, Qt::Key_Space); // Schmitt stays
        QTest::keyClick(view, Qt::Key_Up);
        QTest::keyClick(view, Qt::Key_Space); // Schmidt goes
        QCOMPARE(CheckState(model, 1, 0), QStringLiteral("weg"));
        QCOMPARE(CheckState(model, 1, 1), QStringLiteral("bleibt"));
        QTest::keyClick(view, Qt::Key_Return); // past the last group: stays put
        QCOMPARE(view->currentIndex().data().toString(), QStringLiteral("3"));
        QCOMPARE(model.ChosenLines(), (std::vector<uint64_t>{2, 3}));
        QCOMPARE(window->CountLBL->text(), QStringLiteral("2 Zeilen werden entfernt."));

        QPointer<SimilarWindow> guard(window);
        window->ApplyBTN->click();
        QTRY_VERIFY(guard.isNull()); // the numbers no longer hold once the list changed
        QCOMPARE(TempDir::read(path), std::string("Meier, Hans\r\nSchmitt\r\nAnna Berg\r\n"));
        QCOMPARE(TempDir::read(path + ".BAK"), input);
        QCOMPARE(f.boxes.shown.size(), size_t(1)); // the run's final message
        QCOMPARE(f.boxes.shown[0].icon, MessageIcon::Information);
        QVERIFY2(f.boxes.shown[0].text.contains(QStringLiteral("2 ausgewählte Zeilen entfernt")),
                 qPrintable(f.boxes.shown[0].text));
        QVERIFY(!f.window.Busy());
    }

    // The numbers hold for the list as it was searched: another program's
    // line at the top since, by a new file or in place with the old size and
    // time, and "Übernehmen" removes nothing.
    void aListChangedSinceTheSearchIsRefused()
    {
        const std::string input = "Meier, Hans\r\nHans Meier\r\nSchmidt\r\nSchmitt\r\n";
        const struct
        {
            const char* label;
            const char* change; // a shell command in the list's folder
            std::string after;
            QString said;
        } cases[] = {
            {"a new file under its name",
             "{ printf 'Neu\\r\\n'; cat kunden.txt; } > neu && mv neu kunden.txt",
             "Neu\r\n" + input,
             QStringLiteral("wurde seit der Suche nach ähnlichen Einträgen "
                            "verändert")},
            // The window cannot tell this one; the run finds the line changed.
            {"other bytes in place, size and time as they were",
             "touch -r kunden.txt alt && printf 'Hans Meier\\r\\nMeier, Hans\\r\\n' 1<> "
             "kunden.txt && touch -r alt kunden.txt",
             "Hans Meier\r\nMeier, Hans\r\nSchmidt\r\nSchmitt\r\n",
             QStringLiteral("Zeile 2 der Datei \"%1\" lautet nicht mehr \"Hans Meier\" wie beim "
                            "Auswählen, sondern \"Meier, Hans\"")},
        };
        for (const auto& c : cases) {
            TempDir dir;
            const std::string path = dir.write("kunden.txt", input);
            Fixture f;
            f.Choose(path);
            SimilarWindow* window = f.window.CheckSimilar(path);
            QVERIFY(window != nullptr);
            QCOMPARE(window->Model().ChosenLines(), (std::vector<uint64_t>{2, 4}));
            QCOMPARE(std::system(("cd '" + dir.path() + "' && " + c.change).c_str()), 0);
            QCOMPARE(TempDir::read(path), c.after);
            window->ApplyBTN->click();
            QCOMPARE(TempDir::read(path), c.after);
            QVERIFY2(!std::filesystem::exists(path + ".BAK"), c.label);
            QCOMPARE(f.boxes.shown.size(), size_t(1));
            QCOMPARE(f.boxes.shown[0].icon, MessageIcon::Critical);
            const QString said = c.said.contains(QStringLiteral("%1"))
                                     ? c.said.arg(QString::fromStdString(path))
                                     : c.said;
            QVERIFY2(f.boxes.shown[0].text.contains(said), qPrintable(f.boxes.shown[0].text));
            QVERIFY2(f.boxes.shown[0].text.contains(QString::fromStdString(path)), c.label);
            QVERIFY(!f.window.Busy());
            if (SimilarWindows(f.window).contains(window)) {
                window->close();
            }
        }
    }

    // While the window is open it holds the list: a run on it is refused,
    // saying that it is this program's own window, and the counts of the
    // earlier run no longer stand beside the list.
    void aRunWhileTheWindowHoldsTheListSaysSo()
    {
        TempDir dir;
        const std::string input = "Meier, Hans\r\nHans Meier\r\nOtto\r\nOtto\r\n";
        const std::string path = dir.write("kunden.txt", input);
        Fixture f;
        f.Choose(path);
        f.window.Btn.at(8)->click();
        QCOMPARE(f.window.SBARPanels[0]->text(), QStringLiteral(" 3 Einträge "));
        QCOMPARE(::unlink((path + ".BAK").c_str()), 0);
        const std::string filtered = TempDir::read(path);
        SimilarWindow* window = f.window.CheckSimilar(path);
        QVERIFY(window != nullptr);
        f.boxes.shown.clear();

        f.window.Btn.at(8)->click();
        QCOMPARE(f.boxes.shown.size(), size_t(1));
        QCOMPARE(f.boxes.shown[0].icon, MessageIcon::Critical);
        QCOMPARE(f.boxes.shown[0].text,
                 QStringLiteral("Fehler:\n\nDie Datei \"%1\" ist im Fenster \"Ähnliche Einträge\" "
                                "dieses Programms geöffnet. Solange es offen ist, bleibt sie, wie "
                                "sie war; bitte das Fenster zuerst schließen.\n\nEs wurde nichts "
                                "verändert.")
                     .arg(QString::fromStdString(path)));
        QCOMPARE(f.window.SBARPanels[0]->text(), QString());
        QCOMPARE(f.window.SBARPanels[1]->text(), QString());
        QVERIFY(!f.window.Busy());
        QVERIFY(window->isVisible());
        QCOMPARE(TempDir::read(path), filtered);
        QVERIFY(!std::filesystem::exists(path + ".BAK"));

        // Closed, it holds nothing: the run goes through.
        QPointer<SimilarWindow> guard(window);
        window->close();
        QTRY_VERIFY(guard.isNull());
        f.window.Btn.at(8)->click();
        QCOMPARE(f.boxes.shown.back().icon, MessageIcon::Information);
    }

    // It opens centred over the main window, wherever that stands, and
    // within the screen.
    void opensCentredOverTheMainWindow()
    {
        TempDir dir;
        const std::string path = dir.write("kunden.txt", "Meier, Hans\r\nHans Meier\r\n");
        Fixture f;
        const QRect area = f.window.screen()->availableGeometry();
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        f.window.move(area.center() - f.window.rect().center() + QPoint(0, -90));
        f.Choose(path);
        SimilarWindow* window = f.window.CheckSimilar(path);
        QVERIFY(window != nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->frameGeometry().center(), f.window.frameGeometry().center());
        QPointer<SimilarWindow> guard(window);
        window->close();
        QTRY_VERIFY(guard.isNull());
        // Near the screen's right edge it stays on the screen.
        f.window.move(area.right() - f.window.width(), area.top() + 100);
        window = f.window.CheckSimilar(path);
        QVERIFY(window != nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(area.contains(window->frameGeometry()));
        QCOMPARE(window->frameGeometry().center().y(), f.window.frameGeometry().center().y());
        window->close();
    }

    // Saved as the command line writes the groups, never over the list or
    // its backup; nothing is saved when the dialog is cancelled.
    void savedAsAList()
    {
        TempDir dir;
        const std::string input = "Meier, Hans\r\nHans Meier\r\nSchmidt\r\nSchmitt\r\n";
        const std::string path = dir.write("kunden.txt", input);
        Fixture f;
        FakeSaveDialog save;
        SimilarWindow* window =
            lk::gui::ShowSimilarWindow(&f.window, path, f.window.ReadOptions(), f.boxes, {}, &save);
        QVERIFY(window != nullptr);
        const std::string target = dir.file("gruppen.csv");
        save.answers = {path, path + ".BAK", std::nullopt, target};
        for (int i = 0; i < 4; ++i) {
            window->SaveBTN->click();
        }
        QCOMPARE(save.proposed.front(), dir.file("kunden.Ähnliche.csv"));
        QCOMPARE(f.boxes.shown.size(), size_t(3));
        QCOMPARE(f.boxes.shown[0].icon, MessageIcon::Critical);
        QCOMPARE(f.boxes.shown[1].icon, MessageIcon::Critical);
        QCOMPARE(f.boxes.shown[2].icon, MessageIcon::Information);
        QCOMPARE(TempDir::read(path), input);
        QVERIFY(!std::filesystem::exists(path + ".BAK"));
        QCOMPARE(
            TempDir::read(target),
            std::string("Gruppe;Zeile;Methode;Inhalt\r\n1;1;Wörter;Meier, Hans\r\n"
                        "1;2;Wörter;Hans Meier\r\n2;3;Klang;Schmidt\r\n2;4;Klang;Schmitt\r\n"));
        window->close();
    }

    void noGroupsNoWindow()
    {
        TempDir dir;
        const std::string path = dir.write("obst.txt", "Apfel\r\nBirne\r\nKiwi\r\nApfel\r\n");
        Fixture f;
        f.Choose(path);
        QVERIFY(f.window.CheckSimilar(path) == nullptr);
        QCOMPARE(f.boxes.shown.size(), size_t(1));
        QCOMPARE(f.boxes.shown[0].text,
                 QStringLiteral("In der Datei \"%1\" wurden keine ähnlichen Einträge gefunden.")
                     .arg(QString::fromStdString(path)));
        const auto windows = SimilarWindows(f.window);
        QVERIFY(windows.isEmpty());
        QCOMPARE(TempDir::read(path), std::string("Apfel\r\nBirne\r\nKiwi\r\nApfel\r\n"));
        // The same from the main window's key, on the chosen list.
        QTest::keyClick(f.window.windowHandle(), Qt::Key_E, Qt::ControlModifier);
        QCOMPARE(f.boxes.shown.size(), size_t(2));
        QCOMPARE(f.boxes.shown[1].text, f.boxes.shown[0].text);
    }

    // The final message of a run that removed lines offers the similar
    // entries beside them; taking the offer searches the filtered list.
    void offeredAfterARun()
    {
        TempDir dir;
        const std::string path = dir.write("kunden.txt", "Schmidt\r\nSchmidt\r\nSchmitt\r\n");
        Fixture f;
        OfferTakingBoxes boxes;
        boxes.take = 1;
        f.window.SetMessageBoxes(&boxes);
        f.Choose(path);
        f.window.Btn.at(lk::gui::kStartButton)->click();
        QCOMPARE(boxes.offers, (QStringList{QStringLiteral("Entfernte Zeilen &anzeigen…"),
                                            QStringLiteral("Ähnliche Einträge &prüfen…")}));
        const auto windows = SimilarWindows(f.window);
        QCOMPARE(windows.size(), qsizetype(1));
        QCOMPARE(windows[0]->Model().rowCount(), 1);
        QCOMPARE(windows[0]->Model().ChosenLines(), (std::vector<uint64_t>{2}));
        windows[0]->close();
        QTRY_VERIFY(SimilarWindows(f.window).isEmpty());

        // Taking the removed lines instead: their window offers the search too.
        dir.write("kunden.txt", "Schmidt\r\nSchmidt\r\nSchmitt\r\n");
        ::unlink((path + ".BAK").c_str());
        boxes.take = 0;
        f.window.Btn.at(lk::gui::kStartButton)->click();
        lk::gui::ReviewWindow* review = nullptr;
        for (QWidget* child : f.window.findChildren<QWidget*>()) {
            review = review != nullptr ? review : dynamic_cast<lk::gui::ReviewWindow*>(child);
        }
        QVERIFY(review != nullptr);
        QVERIFY(review->SimilarBTN->isVisible());
        review->SimilarBTN->click();
        QCOMPARE(SimilarWindows(f.window).size(), qsizetype(1));
    }
};

QTEST_MAIN(SimilarWindowTest)
#include "similar_window_test.moc"
