// The search of the window of removed lines over millions of rows: it runs
// beside the window, shows its hits as they come and gives way to a new
// text; and saving while a search shows only some of the lines. Qt's
// offscreen platform.
#include "app/program.hpp"
#include "app/review_window.hpp"
#include "filtered_list.hpp"
#include "form1_fixture.hpp"

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>

#include <deque>

using lk::MessageIcon;
using lk::gui::RemovedLinesModel;
using lk::gui::ReviewWindow;
using lk::test::Filtered;
using lk::test::TempDir;

namespace {

// 2.5 million removed lines: every line reads "Zeile", every thousandth
// "Treffer" instead; only the first of either is kept.
constexpr int kLines = 2'500'001;
constexpr int kTreffer = kLines / 1000; // lines 1000, 2000, ...; the first kept

const std::string& BigList()
{
    static const std::string list = [] {
        std::string text;
        text.reserve(size_t{kLines} * 8);
        for (int line = 1; line <= kLines; ++line) {
            text += line % 1000 == 0 ? "Treffer\n" : "Zeile\n";
        }
        return text;
    }();
    return list;
}

const std::string kList = "Apfel\r\nBirne\r\n\r\nAPFEL\r\nbirne\r\nKiwi\r\nBirne\r\n";

// Boxes that answer the question which lines to save, and tell it.
class ChoosingBoxes final : public lk::test::FakeBoxes
{
public:
    QStringList choiceTexts;
    QList<QStringList> choiceAnswers;
    std::deque<std::optional<int>> choices;
    std::optional<int> Choose(QWidget*, const QString& text, const QStringList& captions) override
    {
        choiceTexts << text;
        choiceAnswers << captions;
        const std::optional<int> choice = choices.empty() ? std::nullopt : choices.front();
        if (!choices.empty()) {
            choices.pop_front();
        }
        return choice;
    }
};

class FakeSaveDialog final : public lk::gui::SaveFileDialog
{
public:
    int asked = 0;
    std::optional<std::string> answer;
    std::optional<std::string> Ask(QWidget*, const std::string&) override
    {
        ++asked;
        return answer;
    }
};

QString Saved(const char* which, const std::string& target)
{
    return QStringLiteral("Die %1 Zeilen wurden in der Datei \"%2\" gespeichert.")
        .arg(QLatin1String(which), QString::fromStdString(target));
}

} // namespace

class ReviewSearchTest : public QObject
{
    Q_OBJECT

    QTemporaryDir config_;
    std::unique_ptr<Filtered> big_;

private slots:
    void initTestCase()
    {
        QVERIFY(config_.isValid());
        qputenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit());
        QVERIFY(lk::gui::SetUpApplication(*qApp));
        big_ = std::make_unique<Filtered>(BigList());
        QCOMPARE(big_->report.removed->size(), size_t{kLines - 2});
    }

    // While the search goes through millions of rows the event loop keeps
    // turning, and the table fills as it goes: a zero timer fires between
    // its slices and sees a part of the hits.
    void searchRunsBesideTheEventLoopAndShowsHitsAsTheyCome()
    {
        RemovedLinesModel model(big_->report.removed, big_->Backup());
        int inserts = 0;
        connect(&model, &QAbstractItemModel::rowsInserted, this, [&] { ++inserts; });
        std::vector<int> seen; // the rows shown at each turn while searching
        QTimer turn;
        turn.setInterval(0);
        connect(&turn, &QTimer::timeout, this, [&] {
            if (model.Searching()) {
                seen.push_back(model.rowCount());
            }
        });
        turn.start();
        model.SetSearch(QStringLiteral("ZEILE"));
        QVERIFY(model.Searching());
        QCOMPARE(model.rowCount(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!model.Searching(), 120000);
        turn.stop();

        const int all = kLines - 2 - (kTreffer - 1);
        QCOMPARE(model.rowCount(), all);
        QVERIFY2(seen.size() >= 2, "the event loop did not turn while the search ran");
        QVERIFY(std::is_sorted(seen.begin(), seen.end()));
        QVERIFY(std::any_of(seen.begin(), seen.end(), [&](int n) { return n > 0 && n < all; }));
        QVERIFY(inserts >= 2);
        QCOMPARE(model.data(model.index(0, 0)).toULongLong(), 2ull);
        QCOMPARE(model.data(model.index(all - 1, 0)).toULongLong(), qulonglong{kLines});
    }

    // A new text while a search runs ends it: only the new text's hits are
    // shown, each once, and the label tells the count once it is final.
    void aNewTextCancelsTheRunningSearch()
    {
        lk::test::FakeBoxes boxes;
        ReviewWindow w(big_->report, big_->path, big_->Backup(), boxes);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Typed at the first turn of the event loop that sees hits of the
        // first search.
        QString running;
        QTimer turn;
        turn.setInterval(0);
        connect(&turn, &QTimer::timeout, this, [&] {
            if (w.Model().Searching() && w.Model().rowCount() > 0) {
                turn.stop();
                running = w.HitsLBL->text();
                w.SearchTXT->selectAll();
                QTest::keyClicks(w.SearchTXT, QStringLiteral("treffer"));
            }
        });
        QTest::keyClicks(w.SearchTXT, QStringLiteral("zeile"));
        turn.start();
        QTRY_VERIFY_WITH_TIMEOUT(
            w.Model().SearchText() == QStringLiteral("treffer") && !w.Model().Searching(), 120000);
        QVERIFY(running.startsWith(QStringLiteral("Suche läuft … ")));
        QVERIFY(running.endsWith(QStringLiteral(" Treffer")));
        QCOMPARE(w.Model().rowCount(), kTreffer - 1);
        for (int row = 0; row < w.Model().rowCount(); ++row) {
            QCOMPARE(w.Model().LineAt(row).line, uint64_t(2000 + 1000 * row));
        }
        QCOMPARE(w.Model().TextOf(w.Model().LineAt(kTreffer - 2).line), QStringLiteral("Treffer"));
        QCOMPARE(w.HitsLBL->text(), QStringLiteral("%1 Treffer").arg(kTreffer - 1));

        // A text no line holds: said once the search has gone through.
        w.SearchTXT->selectAll();
        QTest::keyClicks(w.SearchTXT, QStringLiteral("kiwi"));
        QTRY_VERIFY_WITH_TIMEOUT(
            w.Model().SearchText() == QStringLiteral("kiwi") && !w.Model().Searching(), 120000);
        QCOMPARE(w.HitsLBL->text(), QStringLiteral("Keine Zeile enthält „kiwi“"));
    }

    // While a search shows only some lines, saving asks which: all, the
    // default, or those shown; it says where it saved.
    void saveAsksForAllOrTheShownLines()
    {
        Filtered f(kList);
        ChoosingBoxes boxes;
        FakeSaveDialog dialog;
        ReviewWindow w(f.report, f.path, f.Backup(), boxes, &dialog);
        const std::string target = f.dir.file("weg.txt");
        dialog.answer = target;
        w.SearchTXT->setText(QStringLiteral("birn"));

        // Cancelled: neither the file dialog nor a file.
        w.SaveBTN->click();
        QCOMPARE(boxes.choiceTexts,
                 QStringList{QStringLiteral("Die Tabelle zeigt nur die entfernten Zeilen, die "
                                            "„birn“ enthalten.\n\nWelche Zeilen sollen "
                                            "gespeichert werden?")});
        QCOMPARE(boxes.choiceAnswers[0],
                 (QStringList{QStringLiteral("Alle &entfernten Zeilen"),
                              QStringLiteral("Nur die &gezeigten Zeilen")}));
        QCOMPARE(dialog.asked, 0);
        QVERIFY(!TempDir::exists(target));
        QVERIFY(boxes.shown.empty());

        struct Case
        {
            std::optional<int> choice;
            bool numbered;
            std::string saved;
            const char* which;
        };
        const Case cases[] = {
            {1, false, "birne\r\nBirne\r\n", "gezeigten"},
            {1, true, "Zeile;Doublette von Zeile;Inhalt\r\n5;2;birne\r\n7;2;Birne\r\n",
             "gezeigten"},
            {0, false, "\r\nAPFEL\r\nbirne\r\nBirne\r\n", "entfernten"},
        };
        for (const Case& c : cases) {
            boxes.choices = {c.choice};
            boxes.shown.clear();
            w.NumbersCHK->setChecked(c.numbered);
            w.SaveBTN->click();
            QCOMPARE(TempDir::read(target), c.saved);
            QCOMPARE(boxes.shown.size(), size_t(1));
            QCOMPARE(boxes.shown[0].icon, MessageIcon::Information);
            QCOMPARE(boxes.shown[0].text, Saved(c.which, target));
        }

        // Without a search there is nothing to ask.
        w.SearchTXT->clear();
        boxes.shown.clear();
        w.NumbersCHK->setChecked(false);
        w.SaveBTN->click();
        QCOMPARE(boxes.choiceTexts.size(), 4);
        QCOMPARE(TempDir::read(target), std::string("\r\nAPFEL\r\nbirne\r\nBirne\r\n"));
        QCOMPARE(boxes.shown[0].text, Saved("entfernten", target));
    }

    // Saved while the search has only begun, the lines shown are all it
    // finds, not those found so far.
    void saveOfTheShownLinesWaitsForTheWholeSearch()
    {
        ChoosingBoxes boxes;
        FakeSaveDialog dialog;
        ReviewWindow w(big_->report, big_->path, big_->Backup(), boxes, &dialog);
        const std::string target = big_->dir.file("treffer.txt");
        dialog.answer = target;
        boxes.choices = {1};
        w.SearchTXT->setText(QStringLiteral("TREFFER")); // and at once, before the typing pauses
        w.SaveBTN->click();
        QCOMPARE(boxes.choiceTexts.size(), 1);
        QVERIFY(boxes.choiceTexts[0].contains(QStringLiteral("„TREFFER“")));
        std::string expected;
        for (int i = 1; i < kTreffer; ++i) {
            expected += "Treffer\n";
        }
        QCOMPARE(TempDir::read(target), expected);
        QCOMPARE(boxes.shown.size(), size_t(1));
        QCOMPARE(boxes.shown[0].text, Saved("gezeigten", target));
    }

    // The real question: under the program's title, all lines the default,
    // Esc cancels, each answer has its access key.
    void theRealQuestionDefaultsToAllLines()
    {
        lk::gui::QtMessageBoxes boxes;
        QWidget parent;
        parent.show();
        const QStringList answers{QStringLiteral("Alle &entfernten Zeilen"),
                                  QStringLiteral("Nur die &gezeigten Zeilen")};
        struct Case
        {
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            std::optional<int> answer;
        };
        const Case cases[] = {
            {Qt::Key_Return, {}, 0},
            {Qt::Key_Escape, {}, std::nullopt},
            {Qt::Key_G, Qt::AltModifier, 1},
            {Qt::Key_A, Qt::AltModifier, std::nullopt}, // "&Abbrechen"
        };
        for (const Case& c : cases) {
            QString title;
            QMessageBox::Icon icon = QMessageBox::NoIcon;
            QStringList captions;
            bool unanswered = false;
            QTimer::singleShot(0, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                QVERIFY(box);
                title = box->windowTitle();
                icon = box->icon();
                for (QAbstractButton* button : box->buttons()) {
                    captions << button->text();
                }
                QApplication::setActiveWindow(box);
                QVERIFY(QTest::qWaitForWindowActive(box));
                // An access key goes through the window's shortcuts.
                QTest::keyClick(box->windowHandle(), c.key, c.modifiers);
                // A key the box does not answer fails the case, not the run.
                QTimer::singleShot(5000, box, [&unanswered, box] {
                    unanswered = true;
                    box->reject();
                });
            });
            QCOMPARE(boxes.Choose(&parent, QStringLiteral("Welche?"), answers), c.answer);
            QVERIFY(!unanswered);
            QCOMPARE(title, QStringLiteral("Listenkamm"));
            QCOMPARE(icon, QMessageBox::Question);
            captions.sort();
            QCOMPARE(captions, (QStringList{QStringLiteral("&Abbrechen"), answers[0], answers[1]}));
        }
    }
};

QTEST_MAIN(ReviewSearchTest)
#include "review_search_test.moc"
