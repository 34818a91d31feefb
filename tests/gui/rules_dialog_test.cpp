// "&Regeln…" and its dialog "Was als gleich gilt": the columns it offers from
// the chosen list, its keys, what it remembers, and the rules reaching a run.
#include "app/other_lists_box.hpp"
#include "app/review_window.hpp"
#include "app/rules_dialog.hpp"
#include "drag_and_drop.hpp"
#include "form1_fixture.hpp"

#include <QListWidget>
#include <QRadioButton>
#include <QSortFilterProxyModel>
#include <QTabWidget>

#include <functional>
#include <string>
#include <vector>

using lk::FilterOptions;
using lk::KeepRule;
using lk::gui::RulesDialog;
using lk::test::Fixture;
using lk::test::Remembered;
using lk::test::TempDir;

namespace {

// Runs answer on the dialog that "&Regeln…" opens, once it is shown; a key
// press lets pending events run before it reaches the window, so this waits
// for the dialog rather than for the next turn of the event loop.
void WhenTheDialogOpens(std::function<void(RulesDialog&)> answer)
{
    // The timer has no parent and starts before the dialog exists, so it checks again every 5 ms.
    // The caller registers the answer first and clicks afterwards.
    auto* poll = new QTimer();
    QObject::connect(poll, &QTimer::timeout, [poll, answer = std::move(answer)] {
        // The cast skips any modal widget that is not a RulesDialog, and a RulesDialog that is not
        // yet visible waits for the next tick.
        auto* rules = dynamic_cast<RulesDialog*>(QApplication::activeModalWidget());
        if (rules == nullptr || !rules->isVisible()) {
            return;
        }
        // Stopping before answer runs matters because answer may spin the event loop through
        // qWaitForWindowActive or QTRY_*. A running timer would then find the same dialog and call
        // answer a second time.
        poll->stop();
        poll->deleteLater();
        answer(*rules);
        // QTest check macros return from the lambda on failure, not from the test function, so
        // OkBTN or reject may never have been reached.
        if (rules->isVisible()) {
            rules->reject(); // a failed check leaves the dialog open: the test goes on
        }
    });
    // answer is moved into the callback, so the callback can outlive this call. References
    // captured inside answer must still stay valid until the dialog is seen.
    poll->start(5);
}

// Collects the text of every row of the column list, top to bottom, so the offered labels can be
// compared in one QCOMPARE. An empty list gives an empty QStringList.
QStringList Labels(const RulesDialog& dialog)
{
    QStringList labels;
    for (int row = 0; row < dialog.ColumnsLST->count(); ++row) {
        labels << dialog.ColumnsLST->item(row)->text();
    }
    return labels;
}

// Only sets the row to checked: rows already ticked stay ticked and none is unticked. The row must
// exist, because QListWidget::item returns null for a row out of range.
void Tick(const RulesDialog& dialog, int row)
{
    dialog.ColumnsLST->item(row)->setCheckState(Qt::Checked);
}

// Turns on several columns and selects the separator entry whose item data is the character code
// of ';'. If no entry carries that code, findData yields -1 and the selection is cleared instead.
void ChooseSemicolon(lk::gui::Form1& window)
{
    window.MultiColCHK->setChecked(true);
    window.SepCharLST->setCurrentIndex(window.SepCharLST->findData(int{';'}));
}

// Boxes that take the offer to show the removed lines.
class OfferTakingBoxes final : public lk::test::FakeBoxes
{
public:
    // Hands parent, text and icon to Show and always accepts the offer. The unnamed fourth
    // argument is not used.
    bool ShowOffering(QWidget* parent, const QString& text, lk::MessageIcon icon,
                      const QString&) override
    {
        Show(parent, text, icon);
        return true;
    }
};

// Reads the display text of one column in every top-level row, in the model's current row order.
QStringList Column(const QAbstractItemModel& model, int column)
{
    QStringList values;
    for (int row = 0; row < model.rowCount(); ++row) {
        values << model.data(model.index(row, column)).toString();
    }
    return values;
}

// The two data rows differ only in the doubled blank inside the name. They match once blanks are
// ignored, or once only E-Mail and PLZ are compared.
const std::string kCustomers = "Name;E-Mail;PLZ\r\n"
                               "Anna Berg;anna@example.de;50667\r\n"
                               "Anna  Berg;anna@example.de;50667\r\n";

} // namespace

class RulesDialogTest : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls init before each test function. The settings object lives only until init
    // returns.
    void init() { lk::test::TestSettings nothing(Remembered::Nothing); }

    void TickedColumnsAndRulesReachTheRun()
    {
        TempDir dir;
        Fixture f;
        QVERIFY(f.active);
        f.Choose(dir.write("kunden.csv", kCustomers));
        ChooseSemicolon(f.window);
        QVERIFY(f.window.RulesLBL->FullText().isEmpty()); // no rule on: nothing to see

        // Registered before the click because RulesBTN->click() returns only after the dialog has
        // closed, so the checks after the click see the accepted rules.
        WhenTheDialogOpens([](RulesDialog& dialog) {
            dialog.HeaderCHK->setChecked(true);
            // With the header on, the first line's fields become the labels themselves, in file
            // order.
            QCOMPARE(Labels(dialog), QStringList({"Name", "E-Mail", "PLZ"}));
            // PLZ is ticked first, yet keyColumns and the label list E-Mail before PLZ: the result
            // follows column order, not tick order.
            Tick(dialog, 2);
            Tick(dialog, 1);
            dialog.BlanksCHK->setChecked(true);
            dialog.UmlautsCHK->setChecked(true);
            dialog.AccentsCHK->setChecked(true);
            dialog.PunctuationCHK->setChecked(true);
            dialog.KeepLastOPT->setChecked(true);
            dialog.OkBTN->click();
        });
        f.window.RulesBTN->click();

        // The parts are joined by " · ". "Spalten" is plural for two columns, blanks, accents and
        // punctuation share one "ohne" part, and umlaut folding reads "ä = ae".
        QCOMPARE(f.window.RulesLBL->FullText(),
                 QStringLiteral("Regeln: Kopfzeile · Spalten E-Mail, PLZ · ä = ae · ohne "
                                "Leerzeichen, Akzente, Satzzeichen · es bleibt die letzte Zeile"));
        QCOMPARE(f.window.RulesLBL->toolTip(), f.window.RulesLBL->FullText());
        f.window.Btn.at(lk::gui::kStartButton)->click();
        // has_value is checked first because dereferencing an empty std::optional would be
        // undefined.
        QVERIFY(f.window.LastRunOptions().has_value());
        const FilterOptions& used = *f.window.LastRunOptions();
        QCOMPARE(used.keyColumns, std::vector<std::string>({"E-Mail", "PLZ"}));
        QVERIFY(used.header && used.ignoreBlanks && used.foldUmlauts && used.ignoreAccents &&
                used.ignorePunctuation);
        QCOMPARE(used.keep, KeepRule::Last);
        QVERIFY(used.multiColumn);
        QCOMPARE(used.separatorCode, int{';'});
        // caseSensitive was never touched in the dialog, so it keeps its off state.
        QVERIFY(!used.caseSensitive);

        // Columns need the separator: without several columns they stay
        // chosen but reach no run, and the line under the options says so.
        f.window.MultiColCHK->setChecked(false);
        // ReadOptions gives what a run would use right now. The ticked columns leave it while
        // several columns are off, but they are not forgotten.
        QVERIFY(f.window.ReadOptions().keyColumns.empty());
        QVERIFY(!f.window.RulesLBL->FullText().contains(QStringLiteral("Spalten")));
        // The same two columns return as soon as several columns are on again, so the choice
        // survived the switch.
        f.window.MultiColCHK->setChecked(true);
        QCOMPARE(f.window.ReadOptions().keyColumns, used.keyColumns);
    }

    // The rules ticked in the dialog filter the list and count its keys:
    // the same person by e-mail and postcode, blanks aside, the last line
    // staying; "Häufigkeit" shows each key with the first line it had.
    void TheRulesFilterTheListAndCountItsKeys()
    {
        TempDir dir;
        Fixture f;
        QVERIFY(f.active);
        // Installed before the run, so the run's message and its offer reach these boxes, which
        // accept the offer.
        OfferTakingBoxes boxes;
        f.window.SetMessageBoxes(&boxes);
        const std::string path = dir.write("kunden.csv", "Name;E-Mail;PLZ\r\n"
                                                         "Anna Berg;anna@example.de;50667\r\n"
                                                         "Bert Kurz;bert@example.de;10115\r\n"
                                                         "Anna  Berg;anna@example.de ;50667\r\n"
                                                         "Bert K.;bert@example.de;10115\r\n"
                                                         "Anna B.;ANNA@example.de;50667\r\n"
                                                         "Carl;carl@example.de;80331\r\n"
                                                         "Carl;carl@example.de;80335\r\n");
        f.Choose(path);
        ChooseSemicolon(f.window);
        WhenTheDialogOpens([](RulesDialog& dialog) {
            dialog.HeaderCHK->setChecked(true);
            Tick(dialog, 1);
            Tick(dialog, 2);
            dialog.BlanksCHK->setChecked(true);
            dialog.KeepLastOPT->setChecked(true);
            dialog.OkBTN->click();
        });
        f.window.RulesBTN->click();
        f.window.Btn.at(lk::gui::kStartButton)->click();

        // Keeping the last line leaves Bert K. and Anna B. in their file order, with Bert K.
        // first, and both Carl lines untouched.
        QCOMPARE(TempDir::read(path), std::string("Name;E-Mail;PLZ\r\n"
                                                  "Bert K.;bert@example.de;10115\r\n"
                                                  "Anna B.;ANNA@example.de;50667\r\n"
                                                  "Carl;carl@example.de;80331\r\n"
                                                  "Carl;carl@example.de;80335\r\n"));
        // The window has no meta object of its own: findChild cannot tell it.
        lk::gui::ReviewWindow* review = nullptr;
        // Every child widget is tested and the last match wins; one ReviewWindow is expected.
        for (QWidget* child : f.window.findChildren<QWidget*>()) {
            if (auto* found = dynamic_cast<lk::gui::ReviewWindow*>(child)) {
                review = found;
            }
        }
        QVERIFY(review != nullptr);
        review->ViewsTAB->setCurrentIndex(1);
        const QAbstractItemModel& counts = review->SortedCounts();
        QCOMPARE(Column(counts, 0), QStringList({"3", "2"}));
        QCOMPARE(Column(counts, 1), QStringList({"2", "3"}));
        QCOMPARE(Column(counts, 2), QStringList({"Anna Berg;anna@example.de;50667",
                                                 "Bert Kurz;bert@example.de;10115"}));
        // "2 Einträge" counts the keys that repeat, not the five lines behind them. Carl adds
        // nothing.
        QCOMPARE(review->CountsLBL->text(), QStringLiteral("2 Einträge kommen mehrfach vor."));
    }

    void OtherListsAddedInTheDialogReachTheRunAndAreRemembered()
    {
        TempDir dir;
        // Worked run: "ANNA" in the block list removes both Anna and anna, since case does not
        // count, and versand.txt removes Carl. Dora is not in the list, so Bert alone is left.
        // Three lines went to other lists and no duplicate is counted, though Anna and anna would
        // have been one.
        const std::string list = dir.write("kunden.txt", "Anna\r\nBert\r\nCarl\r\nanna\r\n");
        const std::string blocked = dir.write("sperrliste.txt", "ANNA\n");
        const std::string mailed = dir.write("versand.txt", "Carl\r\nDora\r\n");
        {
            Fixture f;
            f.Choose(list);
            // Queued answer for the next file request: AddOtherBTN takes blocked from it, which is
            // why blocked comes first in Paths.
            f.dialog.answers.push_back(blocked);
            WhenTheDialogOpens([&](RulesDialog& dialog) {
                dialog.AddOtherBTN->click();
                // One drop carries both the file and the folder; only versand.txt is added.
                QVERIFY(lk::test::DragAndDrop(*dialog.OthersLST->viewport(),
                                              {QUrl::fromLocalFile(lk::test::Q(mailed)),
                                               QUrl::fromLocalFile(dir.path().c_str())}));
                // Added once, however often it comes; a folder is no list.
                QVERIFY(lk::test::DragAndDrop(*dialog.OthersLST->viewport(),
                                              {QUrl::fromLocalFile(lk::test::Q(mailed))}));
                // blocked came from the button and mailed from the first drop. The folder and the
                // second drop added nothing.
                QCOMPARE(dialog.OthersLST->Paths(), std::vector<std::string>({blocked, mailed}));
                dialog.OkBTN->click();
            });
            f.window.RulesBTN->click();
            // With two lists the label gives their count and then both names.
            QCOMPARE(
                f.window.RulesLBL->FullText(),
                QStringLiteral(
                    "Regeln: abgeglichen mit 2 anderen Listen: „sperrliste.txt“, „versand.txt“"));

            f.window.Btn.at(lk::gui::kStartButton)->click();
            QCOMPARE(TempDir::read(list), std::string("Bert\r\n"));
            // Other lists are only read: the block list keeps its content.
            QCOMPARE(TempDir::read(blocked), std::string("ANNA\n"));
            QVERIFY(!f.boxes.shown.empty());
            QVERIFY2(
                f.boxes.shown.back().text.contains(QStringLiteral(
                    "0 Doubletten gefunden und entfernt. 3 Zeilen standen in anderen Listen.")),
                qPrintable(f.boxes.shown.back().text));
        }
        // A second fixture, made after the first is gone, reads back with Remembered::AsLeft what
        // the first left behind.
        Fixture again(Remembered::AsLeft);
        again.Choose(list);
        // The other lists come back for the chosen list, in the order they were added.
        QCOMPARE(again.window.ReadOptions().excludeLists,
                 std::vector<std::string>({blocked, mailed}));
        WhenTheDialogOpens([](RulesDialog& dialog) {
            // Row 0 is sperrliste.txt, the first one added, so removing it leaves only
            // versand.txt.
            dialog.OthersLST->setCurrentRow(0);
            dialog.RemoveOtherBTN->click();
            dialog.OkBTN->click();
        });
        again.window.RulesBTN->click();
        QCOMPARE(again.window.ReadOptions().excludeLists, std::vector<std::string>({mailed}));
        // With a single list the label drops the count and names that list directly.
        QCOMPARE(again.window.RulesLBL->FullText(),
                 QStringLiteral("Regeln: abgeglichen mit „versand.txt“"));
    }

    // Header, key columns and other lists name what one list holds: each
    // list has its own, kept across a restart, and another list starts
    // without them, so that no rule made for one removes lines of another.
    void TheListRulesBelongToTheirList()
    {
        TempDir dir;
        // Worked result: keyed by Name and Vorname, Meier;Anna occurs twice and its first line
        // (Köln) stays under the default keep rule. Roth;Bert stands in sperre.csv and goes,
        // leaving the header and one Meier line.
        const std::string customers =
            dir.write("kunden.csv", "Name;Vorname;Ort\r\nMeier;Anna;Köln\r\nMeier;Anna;Bonn\r\n"
                                    "Roth;Bert;Köln\r\n");
        const std::string blocked = dir.write("sperre.csv", "Name;Vorname\r\nRoth;Bert\r\n");
        // Kept as a string so the newsletter file can be compared with its content after a run.
        const std::string letter = "Name;Vorname\r\nRoth;Bert\r\nKurz;Carla\r\n";
        const std::string newsletter = dir.write("newsletter.txt", letter);
        const QString customerRules =
            QStringLiteral("Regeln: abgeglichen mit „sperre.csv“ · Kopfzeile · Spalten Name, "
                           "Vorname · ohne Akzente");
        // What the dialog shows for the chosen list, and what a run would use.
        const auto shown = [](Fixture& f, bool header, const QList<int>& ticked,
                              const std::vector<std::string>& others) {
            const FilterOptions options = f.window.ReadOptions();
            QCOMPARE(options.header, header);
            QCOMPARE(options.excludeLists, others);
            QCOMPARE(options.keyColumns.size(), size_t(ticked.size()));
            bool seen = false;
            // The captured references are used only while the click below runs the dialog, and
            // that click returns before shown does; seen proves the callback ran.
            WhenTheDialogOpens([&](RulesDialog& dialog) {
                QCOMPARE(dialog.HeaderCHK->isChecked(), header);
                for (int row = 0; row < dialog.ColumnsLST->count(); ++row) {
                    QCOMPARE(dialog.ColumnsLST->item(row)->checkState() == Qt::Checked,
                             ticked.contains(row));
                }
                QCOMPARE(dialog.OthersLST->Paths(), others);
                QVERIFY(dialog.AccentsCHK->isChecked()); // the rules of every list stay
                seen = true;
                // reject closes the dialog without applying anything, so this look does not change
                // the rules under test.
                dialog.reject();
            });
            f.window.RulesBTN->click();
            QVERIFY(seen);
        };
        {
            Fixture f;
            f.Choose(customers);
            ChooseSemicolon(f.window);
            f.dialog.answers.push_back(blocked);
            WhenTheDialogOpens([](RulesDialog& dialog) {
                dialog.HeaderCHK->setChecked(true);
                Tick(dialog, 0);
                Tick(dialog, 1);
                dialog.AccentsCHK->setChecked(true);
                dialog.AddOtherBTN->click();
                dialog.OkBTN->click();
            });
            f.window.RulesBTN->click();
            QCOMPARE(f.window.RulesLBL->FullText(), customerRules);
            QCOMPARE(f.window.RulesLBL->toolTip(), customerRules); // the whole line, uncut

            // Switching lists swaps the list's own rules. The newsletter has no header, columns or
            // block list, while the accent rule, held for every list, stays.
            f.Choose(newsletter);
            QCOMPARE(f.window.RulesLBL->FullText(), QStringLiteral("Regeln: ohne Akzente"));
            shown(f, false, {}, {});
            f.window.Btn.at(lk::gui::kStartButton)->click();
            // Roth;Bert stays because the block list belongs to kunden.csv. No line repeats
            // either, so the file is unchanged.
            QCOMPARE(TempDir::read(newsletter), letter); // Roth stays: no block list here

            // Coming back to kunden.csv restores its header, both columns and its block list.
            f.Choose(customers);
            QCOMPARE(f.window.RulesLBL->FullText(), customerRules);
            shown(f, true, {0, 1}, {blocked});
        }
        {
            Fixture again(Remembered::AsLeft);
            // After the restart no list is chosen yet, so only the rules for every list are in
            // force and the label shows just the accent rule.
            QCOMPARE(again.window.RulesLBL->FullText(), QStringLiteral("Regeln: ohne Akzente"));
            again.Choose(newsletter);
            shown(again, false, {}, {});
            again.Choose(customers);
            shown(again, true, {0, 1}, {blocked});
            // The restored rules give the worked result above: the header and Meier;Anna;Köln.
            again.window.Btn.at(lk::gui::kStartButton)->click();
            QCOMPARE(TempDir::read(customers),
                     std::string("Name;Vorname;Ort\r\nMeier;Anna;Köln\r\n"));
        }
        // Rules set before any list is chosen are meant for the first one.
        Fixture fresh;
        WhenTheDialogOpens([](RulesDialog& dialog) {
            dialog.HeaderCHK->setChecked(true);
            dialog.OkBTN->click();
        });
        fresh.window.RulesBTN->click();
        // The header set with no list chosen goes to newsletter.txt and stays with it after
        // kunden.csv is chosen and left again.
        fresh.Choose(newsletter);
        QVERIFY(fresh.window.ReadOptions().header);
        fresh.Choose(customers);
        fresh.Choose(newsletter);
        QVERIFY(fresh.window.ReadOptions().header);
    }

    void CancelChangesNothing()
    {
        TempDir dir;
        Fixture f;
        f.Choose(dir.write("kunden.csv", kCustomers));
        WhenTheDialogOpens([](RulesDialog& dialog) {
            // Both changes are made and then cancelled, so the keep rule stays First and the
            // header stays off, as before opening.
            dialog.UniqueOnlyOPT->setChecked(true);
            dialog.HeaderCHK->setChecked(true);
            dialog.CancelBTN->click();
        });
        f.window.RulesBTN->click();
        QCOMPARE(f.window.ReadOptions().keep, KeepRule::First);
        QVERIFY(!f.window.ReadOptions().header);
        QVERIFY(f.window.RulesLBL->FullText().isEmpty());
    }

    void EveryControlIsReachedByTheKeyboard()
    {
        TempDir dir;
        Fixture f;
        QVERIFY(f.active);
        f.Choose(dir.write("kunden.csv", kCustomers));
        ChooseSemicolon(f.window);
        bool checked = false;
        // The access key does not block, so checked records that this callback ran to its end, and
        // the test waits for it below.
        WhenTheDialogOpens([&checked, &f](RulesDialog& dialog) {
            // Key clicks go to the dialog's window handle, so the dialog must be the active window
            // first.
            QVERIFY(QTest::qWaitForWindowActive(&dialog));
            // Each pair is an access key and the control it must focus and switch. The three
            // options come last in the order T, N, E, so KeepFirstOPT ends selected.
            const std::pair<Qt::Key, QAbstractButton*> boxes[] = {
                {Qt::Key_K, dialog.HeaderCHK},      {Qt::Key_L, dialog.BlanksCHK},
                {Qt::Key_U, dialog.UmlautsCHK},     {Qt::Key_A, dialog.AccentsCHK},
                {Qt::Key_Z, dialog.PunctuationCHK}, {Qt::Key_T, dialog.KeepLastOPT},
                {Qt::Key_N, dialog.UniqueOnlyOPT},  {Qt::Key_E, dialog.KeepFirstOPT},
            };
            for (const auto& [key, button] : boxes) {
                const bool before = button->isChecked();
                QTest::keyClick(dialog.windowHandle(), key, Qt::AltModifier);
                QVERIFY2(button->hasFocus(), qPrintable(button->text()));
                // A radio option can only turn on, so being checked is enough for it. A check box
                // must have flipped from its state before the key.
                const bool option = qobject_cast<QRadioButton*>(button) != nullptr;
                QTRY_VERIFY2(option ? button->isChecked() : button->isChecked() != before,
                             qPrintable(button->text()));
            }
            QVERIFY(dialog.KeepFirstOPT->isChecked());
            // Alt+S focuses the column list; Down moves to the second row and Space ticks it,
            // which is E-Mail.
            QTest::keyClick(dialog.windowHandle(), Qt::Key_S, Qt::AltModifier);
            QVERIFY(dialog.ColumnsLST->hasFocus());
            QTest::keyClick(dialog.ColumnsLST, Qt::Key_Down);
            QTest::keyClick(dialog.ColumnsLST, Qt::Key_Space);
            QCOMPARE(dialog.ColumnsLST->item(1)->checkState(), Qt::Checked);
            QTest::keyClick(dialog.windowHandle(), Qt::Key_D, Qt::AltModifier);
            QVERIFY(dialog.OthersLST->hasFocus());
            // requests counts file requests made to the fixture's dialog. Alt+H must add exactly
            // one, and with no answer queued nothing comes back to add.
            const size_t asked = f.dialog.requests.size();
            QTest::keyClick(dialog.windowHandle(), Qt::Key_H, Qt::AltModifier);
            QTRY_COMPARE(f.dialog.requests.size(), asked + 1); // cancelled: nothing added
            QCOMPARE(dialog.OthersLST->count(), 0);
            checked = true;
            // Return accepts the dialog, as OkBTN would.
            QTest::keyClick(dialog.windowHandle(), Qt::Key_Return);
        });
        // An access key clicks its button a moment later, as a mouse would.
        QTest::keyClick(f.window.windowHandle(), Qt::Key_R, Qt::AltModifier);
        QTRY_VERIFY(checked);
        // Each of the five check boxes was flipped once from off, so all are on, and only the
        // E-Mail column was ticked.
        const FilterOptions options = f.window.ReadOptions();
        QVERIFY(options.header && options.ignoreBlanks && options.foldUmlauts &&
                options.ignoreAccents && options.ignorePunctuation);
        QCOMPARE(options.keyColumns, std::vector<std::string>({"E-Mail"}));

        // Esc leaves the dialog and its rules as they were.
        bool left = false;
        WhenTheDialogOpens([&left](RulesDialog& dialog) {
            dialog.HeaderCHK->setChecked(false);
            QTest::keyClick(dialog.windowHandle(), Qt::Key_Escape);
            QTRY_VERIFY(!dialog.isVisible());
            left = true;
        });
        // The main window is made active again and waited for, so that Alt+R reaches it as the
        // first press did.
        QApplication::setActiveWindow(&f.window);
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        QTest::keyClick(f.window.windowHandle(), Qt::Key_R, Qt::AltModifier);
        QTRY_VERIFY(left);
        // Escape rejected the dialog, so the header unchecked inside it is still on.
        QVERIFY(f.window.ReadOptions().header);
    }

    void TheRulesAreRememberedAcrossARestart()
    {
        TempDir dir;
        const std::string list = dir.write("kunden.csv", kCustomers);
        {
            Fixture f;
            f.Choose(list);
            ChooseSemicolon(f.window);
            WhenTheDialogOpens([](RulesDialog& dialog) {
                dialog.HeaderCHK->setChecked(true);
                Tick(dialog, 1);
                dialog.AccentsCHK->setChecked(true);
                dialog.UniqueOnlyOPT->setChecked(true);
                dialog.OkBTN->click();
            });
            f.window.RulesBTN->click();
        }
        // Until a list is chosen the rules of every list hold, and none of a
        // list's own.
        Fixture again(Remembered::AsLeft);
        // Right after the restart no list is chosen, so the list's own header and E-Mail column
        // are not in force yet.
        QVERIFY(again.window.ReadOptions().keyColumns.empty());
        QVERIFY(!again.window.ReadOptions().header);
        again.Choose(list);
        // Once the list is chosen, its header and column return, along with the accent rule and
        // the unique-only keep rule. The rules never ticked stay off.
        const FilterOptions options = again.window.ReadOptions();
        QCOMPARE(options.keyColumns, std::vector<std::string>({"E-Mail"}));
        QVERIFY(options.header && options.ignoreAccents);
        QVERIFY(!options.ignoreBlanks && !options.foldUmlauts && !options.ignorePunctuation);
        QCOMPARE(options.keep, KeepRule::UniqueOnly);
        // With one column the label reads "Spalte", in the singular.
        QVERIFY(again.window.RulesLBL->FullText().contains(QStringLiteral("Spalte E-Mail")));

        // The remembered column is ticked again when the dialog shows the list.
        WhenTheDialogOpens([](RulesDialog& dialog) {
            // Row 1 is E-Mail, the column remembered by name.
            QCOMPARE(dialog.ColumnsLST->item(1)->checkState(), Qt::Checked);
            QCOMPARE(dialog.ColumnsLST->item(0)->checkState(), Qt::Unchecked);
            dialog.reject();
        });
        again.window.RulesBTN->click();
    }

    void TheColumnsComeFromTheListsFirstLine()
    {
        using namespace std::string_literals;
        // Each case gives a file's content, the header setting, the labels the dialog must offer
        // and the keyColumns it reports with every row ticked.
        const struct
        {
            const char* name;
            std::string list;
            bool header;
            QStringList labels;
            std::vector<std::string> keyColumnsOfAll; // every column ticked
        } cases[] = {
            {"header names",
             kCustomers,
             true,
             {"Name", "E-Mail", "PLZ"},
             {"Name", "E-Mail", "PLZ"}},
            {"no header: numbers and an example",
             kCustomers,
             false,
             {"Spalte 1 („Name“)", "Spalte 2 („E-Mail“)", "Spalte 3 („PLZ“)"},
             {"1", "2", "3"}},
            {"quoted fields",
             "\"Berg; Anna\";\"sagt \"\"ja\"\"\";\"offen\r\nx",
             false,
             {"Spalte 1 („Berg; Anna“)", "Spalte 2 („sagt \"ja\"“)", "Spalte 3 („\"offen“)"},
             {"1", "2", "3"}},
            {"quoted header names, blanks around",
             "\" Name \";\"Ort\"\r\nx",
             true,
             {" Name ", "Ort"},
             {"Name", "Ort"}},
            {"a long example is cut",
             "Ein sehr langer Beispielwert ohne Ende;b\r\n",
             false,
             {"Spalte 1 („Ein sehr langer Beispie…“)", "Spalte 2 („b“)"},
             {"1", "2"}},
            {"Windows-1252 header",
             "Stra\xDF"
             "e;M\xFCller\r\nx",
             true,
             {"Straße", "Müller"},
             {"Straße", "Müller"}},
            {"UTF-16 with its mark",
             "\xFF\xFEO\0r\0t\0;\0P\0L\0Z\0\r\0\n\0"s,
             true,
             {"Ort", "PLZ"},
             {"Ort", "PLZ"}},
            {"names that cannot name a column go by number",
             "Name;;name;7;Ort\r\n",
             true,
             {"Name", "Spalte 2", "name", "7", "Ort"},
             {"1", "2", "3", "4", "Ort"}},
            {"no separator: one column", "Anna Berg\r\n", false, {"Spalte 1 („Anna Berg“)"}, {"1"}},
        };
        // Worked cases: without a header a column goes by number and its label adds the first
        // line's value. Doubled quotes give one quote, and a quote that never closes stays in the
        // text. Blanks around a quoted name show in the label but not the key. The long example
        // keeps 23 characters before the ellipsis.
        for (const auto& c : cases) {
            TempDir dir;
            Fixture f;
            f.Choose(dir.write("liste.csv", c.list));
            ChooseSemicolon(f.window);
            FilterOptions rules;
            rules.header = c.header;
            // The context hands over the list's path, several columns on and the ';' code
            // directly, without going through RulesBTN.
            RulesDialog dialog(&f.window, rules, {dir.file("liste.csv"), true, int{';'}});
            QVERIFY2(dialog.ColumnsLST->isEnabled(), c.name);
            QCOMPARE(Labels(dialog), c.labels);
            for (int row = 0; row < dialog.ColumnsLST->count(); ++row) {
                Tick(dialog, row);
            }
            // In the names case, the empty name, Name and name (equal but for case) and the
            // all-digit 7 each go by number. Their labels still show name and 7, and only Ort keys
            // by its name.
            QCOMPARE(dialog.Rules().keyColumns, c.keyColumnsOfAll);
        }
    }

    void WithoutColumnsInViewTheDialogSaysWhyAndKeepsTheChoice()
    {
        TempDir dir;
        const std::string list = dir.write("kunden.csv", kCustomers);
        FilterOptions rules;
        rules.header = true;
        // One name and one number, so that unticking the header later shows which of the two
        // survives.
        rules.keyColumns = {"E-Mail", "3"};
        const struct
        {
            const char* name;
            // Path, several-columns flag and separator code, as in the cases below.
            lk::gui::RulesListContext list;
            QString note;
        } cases[] = {
            {"one column", {list, false, int{';'}}, QStringLiteral("mehrere Spalten")},
            {"no list",
             {std::string(lk::kNoFile), true, int{';'}},
             QStringLiteral("sobald eine Liste gewählt ist")},
            {"unreadable", {dir.file("fehlt.csv"), true, int{';'}}, QStringLiteral("nicht lesen")},
        };
        for (const auto& c : cases) {
            // A null parent is enough, since these checks never show the dialog.
            RulesDialog dialog(nullptr, rules, c.list);
            // In each case the list is disabled and empty, and the note gives the reason while
            // still naming the chosen columns. Rules returns them unchanged.
            QVERIFY2(!dialog.ColumnsLST->isEnabled(), c.name);
            QVERIFY2(dialog.ColumnsLST->count() == 0, c.name);
            QVERIFY2(dialog.ColumnsNoteLBL->text().contains(c.note), c.name);
            QVERIFY2(dialog.ColumnsNoteLBL->text().contains(QStringLiteral("E-Mail, 3")), c.name);
            QCOMPARE(dialog.Rules().keyColumns, rules.keyColumns);
            // A name means nothing without its header: only numbers stay.
            dialog.HeaderCHK->setChecked(false);
            QCOMPARE(dialog.Rules().keyColumns, std::vector<std::string>({"3"}));
        }
        // With the columns in view, a name the list lacks is not ticked, but
        // named: the next run would look for it.
        rules.keyColumns = {"Telefon", "PLZ"};
        // Here the columns are in view. Telefon matches no header name, so Rules drops it, while
        // the note names it and mentions the separator.
        RulesDialog dialog(nullptr, rules, {list, true, int{';'}});
        QCOMPARE(dialog.Rules().keyColumns, std::vector<std::string>({"PLZ"}));
        QVERIFY(dialog.ColumnsNoteLBL->text().contains(QStringLiteral("Semikolon")));
        QVERIFY2(dialog.ColumnsNoteLBL->text().contains(
                     QStringLiteral("nicht in der Liste zu finden: „Telefon“")),
                 qPrintable(dialog.ColumnsNoteLBL->text()));
    }
};

QTEST_MAIN(RulesDialogTest)
#include "rules_dialog_test.moc"
