/*
 * Shows the lines a run removed and the counts of repeated keys in a window of its own, as two
 * tabs over a RemovedLinesModel and a KeyCountsModel seen through a sorting proxy. The hit count
 * and the line beneath the table follow the model through its search-step and backup-cut
 * callbacks. The removed lines or the counts can be saved, never over the list or its backup, and
 * the run undone again and again by swapping the recorded identities of list and backup.
 * ShowReviewWindow builds the window only while the backup is the one the run left.
 */
#include "app/review_window.hpp"

#include "app/centre_over_owner.hpp"

#include "filter/backup/writeback.hpp"
#include "filter/messages.hpp"
#include "filter/removed/counts_list.hpp"
#include "filter/removed/saved_list.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSortFilterProxyModel>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <cerrno>

namespace lk::gui {
namespace {

// Where the window's size is kept, read on opening and written on closing and on destruction.
constexpr auto kSizeKey = "EntfernteZeilen/Groesse";

// The backup cut short by another program while the window shows it.
constexpr std::string_view kBackupChanged =
    "Die Sicherungskopie \"%1\" wurde seit dem Filtern verändert: Die Zeilen ab Zeile %2 sind "
    "nicht mehr darin enthalten und bleiben hier leer. Rückgängig machen ist nicht mehr möglich.";
constexpr std::string_view kLineLost = "Zeile %1 ist in der Sicherungskopie nicht mehr enthalten.";
constexpr std::string_view kSaveBackupChanged =
    "Die entfernten Zeilen können nicht gespeichert werden:\n\nDie Sicherungskopie \"%1\" "
    "wurde seit dem Filtern verändert.";

// A search under way, with its hits so far.
constexpr std::string_view kSearching = "Suche läuft … %1 Treffer";

// Saving while a search shows only some of the lines.
constexpr std::string_view kSaveWhich =
    "Die Tabelle zeigt nur die entfernten Zeilen, die „%1“ enthalten.\n\nWelche Zeilen "
    "sollen gespeichert werden?";
constexpr std::string_view kSaveAll = "Alle &entfernten Zeilen";
constexpr std::string_view kSaveShown = "Nur die &gezeigten Zeilen";
constexpr std::string_view kSavedAll =
    "Die entfernten Zeilen wurden in der Datei \"%1\" gespeichert.";
constexpr std::string_view kSavedShown =
    "Die gezeigten Zeilen wurden in der Datei \"%1\" gespeichert.";

// The view "Häufigkeit" and saving it.
constexpr std::string_view kNoCounts = "Kein Eintrag kommt mehrfach vor.";
constexpr std::string_view kOneCount = "1 Eintrag kommt mehrfach vor.";
constexpr std::string_view kCounts = "%1 Einträge kommen mehrfach vor.";
// The sorts SortLST offers: column and order.
constexpr struct
{
    // The entry's text in SortLST; an entry's index in kSorts is its index in SortLST, which both
    // sort connections in CreateCountsView rely on, and the first entry is the sort the table
    // starts with.
    const char* text;
    KeyCountsModel::Column column;
    Qt::SortOrder order;
} kSorts[] = {
    {"Anzahl, häufigste zuerst", KeyCountsModel::CountColumn, Qt::DescendingOrder},
    {"Anzahl, seltenste zuerst", KeyCountsModel::CountColumn, Qt::AscendingOrder},
    {"Zeile, aufsteigend", KeyCountsModel::LineColumn, Qt::AscendingOrder},
    {"Zeile, absteigend", KeyCountsModel::LineColumn, Qt::DescendingOrder},
    {"Inhalt, A bis Z", KeyCountsModel::TextColumn, Qt::AscendingOrder},
    {"Inhalt, Z bis A", KeyCountsModel::TextColumn, Qt::DescendingOrder},
};
constexpr std::string_view kCountsUnknown = "Dieser Lauf hat die Einträge nicht gezählt.";
constexpr std::string_view kSaveCountsOverList =
    "Die Häufigkeiten können nicht in die Liste selbst oder ihre Sicherungskopie geschrieben "
    "werden.\n\nBitte wählen Sie einen anderen Dateinamen.";
constexpr std::string_view kSaveCountsBackupChanged =
    "Die Häufigkeiten können nicht gespeichert werden:\n\nDie Sicherungskopie \"%1\" wurde "
    "seit dem Filtern verändert.";
constexpr std::string_view kSaveCountsFailed =
    "Fehler:\n\nDie Häufigkeiten konnten nicht in die Datei \"%1\" geschrieben werden (%2).";
constexpr std::string_view kSavedCounts =
    "Die Häufigkeiten wurden in der Datei \"%1\" gespeichert.";

// Built anew on each call; the two-name constructor uses the native format in the user scope, the
// store RememberedSettings opens with the same names.
QSettings Settings()
{
    // Beside the main window's remembered options (Tannwerk/Listenkamm.conf).
    return QSettings(QStringLiteral("Tannwerk"), QStringLiteral("Listenkamm"));
}

QString Text(std::string_view text)
{
    // A view need not end in NUL, so its size bounds the conversion.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string BaseNameOf(const std::string& path)
{
    // /d/kunden.csv gives kunden.csv, a name without a slash stays whole, and a path ending in /
    // gives an empty name.
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

std::optional<std::string> QtSaveFileDialog::Ask(QWidget* parent, const std::string& proposed)
{
    // An empty title gives the title for saving removed lines; SaveCounts sets its own for one
    // question.
    QFileDialog dialog(parent,
                       title.isEmpty() ? QStringLiteral("Entfernte Zeilen speichern") : title);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("Textdateien (*.txt *.csv);;Alle Dateien (*)"));
    dialog.selectFile(PathToQString(proposed));
    FitFileDialog(dialog);
    // Cancelled, or accepted with nothing chosen: no target.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return PathFromQString(dialog.selectedFiles().first());
}

ReviewWindow::ReviewWindow(const RunReport& report, const std::string& path,
                           std::unique_ptr<FilteredSource> source, MessageBoxes& boxes,
                           SaveFileDialog* dialog, QWidget* parent)
    : QWidget(parent, Qt::Window), path_(path), files_{report.listAfter, report.backupAfter},
      boxes_(boxes), dialog_(dialog != nullptr ? dialog : &ownDialog_)
{
    // The window frees itself when closed; ShowReviewWindow only creates and shows it and keeps no
    // pointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(Text(MessageText(messages::kReviewTitle, BaseNameOf(path))));
    // The counts model takes the lines model, so it is made second, and countsKnown_ is set before
    // CreateControls, whose counts view reads it.
    model_ = new RemovedLinesModel(report.removed, std::move(source), this);
    counts_ = new KeyCountsModel(report.counts, *model_, this);
    countsKnown_ = report.counts != nullptr;
    CreateControls();
    RestoreSize();
    if (parent != nullptr) {
        // It belongs to the main window: above it (Qt::Window with a
        // parent), centred over it, and gone when it closes.
        lk::gui::CentreOverOwner(*this);
        // The filter on the owner's top window sees it hide; see eventFilter.
        parent->window()->installEventFilter(this);
    }
}

ReviewWindow::~ReviewWindow()
{
    // Also done in closeEvent: a window deleted along with its owner gets no close event, and this
    // still keeps its size.
    RememberSize();
}

void ReviewWindow::closeEvent(QCloseEvent* event)
{
    RememberSize();
    QWidget::closeEvent(event);
}

bool ReviewWindow::eventFilter(QObject* watched, QEvent* event)
{
    // A spontaneous hide is the owner minimised; any other is it closing.
    if (event->type() == QEvent::Hide && !event->spontaneous()) {
        // close runs closeEvent, which keeps the size, and with WA_DeleteOnClose it frees the
        // window.
        close();
    }
    // The owner's event goes on unchanged.
    return QWidget::eventFilter(watched, event);
}

void ReviewWindow::RememberSize()
{
    Settings().setValue(QLatin1String(kSizeKey), size());
}

// A size remembered on a larger screen (or before the window kept its width)
// is cut to the screen it opens on: its buttons stay within reach.
void ReviewWindow::RestoreSize()
{
    // 720 by 480 when no size is stored. For example, 1900 by 1200 on a screen with 1366 by 728
    // available opens as 1366 by 728.
    QSize size = Settings().value(QLatin1String(kSizeKey), QSize(720, 480)).toSize();
    if (const QScreen* shown = screen()) {
        size = size.boundedTo(shown->availableGeometry().size());
    }
    resize(size);
}

void ReviewWindow::CreateControls()
{
    auto* searchLabel = new QLabel(QStringLiteral("Such&text:"), this);
    SearchTXT = new QLineEdit(this);
    SearchTXT->setClearButtonEnabled(true);
    SearchTXT->setPlaceholderText(QStringLiteral("Text in den entfernten Zeilen"));
    searchLabel->setBuddy(SearchTXT);
    HitsLBL = new QLabel(this);
    // Plain text, so a search text shown in the label is never read as markup.
    HitsLBL->setTextFormat(Qt::PlainText);

    LinesTBL = new QTableView(this);
    LinesTBL->setModel(model_);
    LinesTBL->setSelectionBehavior(QAbstractItemView::SelectRows);
    LinesTBL->setSelectionMode(QAbstractItemView::SingleSelection);
    LinesTBL->setWordWrap(false);
    LinesTBL->setTabKeyNavigation(false);
    LinesTBL->verticalHeader()->hide();
    // Millions of rows: every row is as high as the first, nothing is measured.
    LinesTBL->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    LinesTBL->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    QHeaderView* columns = LinesTBL->horizontalHeader();
    columns->setSectionResizeMode(RemovedLinesModel::LineColumn, QHeaderView::Interactive);
    columns->setSectionResizeMode(RemovedLinesModel::TextColumn, QHeaderView::Stretch);
    columns->setSectionResizeMode(RemovedLinesModel::KeptLineColumn, QHeaderView::Interactive);
    // The widest header of a number column plus a margin; the line column gets half of it.
    const int numberWidth =
        fontMetrics().horizontalAdvance(QStringLiteral("Doublette von Zeile")) + 24;
    LinesTBL->setColumnWidth(RemovedLinesModel::LineColumn, numberWidth / 2);
    LinesTBL->setColumnWidth(RemovedLinesModel::KeptLineColumn, numberWidth);

    KeptLBL = new ElidedLabel(this);
    KeptLBL->setTextInteractionFlags(Qt::TextSelectableByMouse);
    KeptLBL->SetFullText(QStringLiteral("Wählen Sie eine Zeile, um die behaltene Zeile zu sehen."));

    BackupChangedLBL = new QLabel(this);
    BackupChangedLBL->setTextFormat(Qt::PlainText);
    BackupChangedLBL->setWordWrap(true);
    // Hidden until the model reports the backup cut short (ShowBackupChanged).
    BackupChangedLBL->hide();

    NumbersCHK = new QCheckBox(QStringLiteral("mit &Zeilennummern"), this);
    SaveBTN = new QPushButton(QStringLiteral("Als Liste &speichern…"), this);
    UndoBTN = new QPushButton(QStringLiteral("&Rückgängig machen"), this);
    CloseBTN = new QPushButton(QStringLiteral("S&chließen"), this);
    SimilarBTN = new QPushButton(QStringLiteral("Ähnliche Einträge &prüfen…"), this);
    SimilarBTN->hide(); // until someone can search (OnCheckSimilar)
    for (QPushButton* button : {SaveBTN, UndoBTN, CloseBTN, SimilarBTN}) {
        button->setAutoDefault(false);
    }

    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(searchLabel);
    searchRow->addWidget(SearchTXT, 1);
    searchRow->addWidget(HitsLBL);
    auto* saveRow = new QHBoxLayout;
    saveRow->addWidget(NumbersCHK);
    saveRow->addWidget(SaveBTN);
    saveRow->addStretch(1);
    auto* linesView = new QWidget(this);
    auto* linesLayout = new QVBoxLayout(linesView);
    linesLayout->addLayout(searchRow);
    linesLayout->addWidget(LinesTBL, 1);
    linesLayout->addWidget(KeptLBL);
    linesLayout->addLayout(saveRow);

    ViewsTAB = new QTabWidget(this);
    ViewsTAB->addTab(linesView, QStringLiteral("&Entfernte Zeilen"));
    // CreateCountsView makes SortLST, CountsTBL and SaveCountsBTN, which the tab order below
    // needs, so it runs first.
    ViewsTAB->addTab(CreateCountsView(), QStringLiteral("&Häufigkeit"));
    ViewsTAB->setFocusPolicy(Qt::NoFocus);
    // The tab bar takes no keyboard focus; a view is chosen by its access key or Ctrl+Tab.
    ViewsTAB->tabBar()->setFocusPolicy(Qt::NoFocus);

    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    buttonRow->addWidget(SimilarBTN);
    buttonRow->addWidget(UndoBTN);
    buttonRow->addWidget(CloseBTN);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ViewsTAB, 1);
    layout->addWidget(BackupChangedLBL);
    layout->addLayout(buttonRow);

    // One chain over both views; Qt passes over the controls of the hidden view, and over
    // SimilarBTN while it is hidden.
    setTabOrder(SearchTXT, LinesTBL);
    setTabOrder(LinesTBL, NumbersCHK);
    setTabOrder(NumbersCHK, SaveBTN);
    setTabOrder(SaveBTN, SimilarBTN);
    setTabOrder(SimilarBTN, SortLST);
    setTabOrder(SortLST, CountsTBL);
    setTabOrder(CountsTBL, SaveCountsBTN);
    setTabOrder(SaveCountsBTN, UndoBTN);
    setTabOrder(UndoBTN, CloseBTN);

    // A view chosen by its access key or Ctrl+Tab takes the keyboard at its
    // first control; the one left behind is hidden.
    connect(ViewsTAB, &QTabWidget::currentChanged, this, [this](int view) {
        (view == 0 ? static_cast<QWidget*>(SearchTXT) : CountsTBL)->setFocus();
    });
    // The search runs beside the window: every change of the text starts it
    // over at once, ending the one under way.
    connect(SearchTXT, &QLineEdit::textChanged, this, [this] { Search(); });
    // Each slice that finds more, and the end of a search, refreshes the hit count.
    model_->OnSearchStep([this] { ShowHits(); });
    // A new current row shows its kept line beneath the table.
    connect(LinesTBL->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { ShowKeptLine(); });
    connect(SaveBTN, &QPushButton::clicked, this, [this] { SaveList(); });
    connect(SaveCountsBTN, &QPushButton::clicked, this, [this] { SaveCounts(); });
    connect(UndoBTN, &QPushButton::clicked, this, [this] { UndoRun(); });
    connect(CloseBTN, &QPushButton::clicked, this, &QWidget::close);
    // checkSimilar_ is empty until OnCheckSimilar, but the button stays hidden until then.
    connect(SimilarBTN, &QPushButton::clicked, this, [this] { checkSimilar_(); });
    // A window of its own, no dialog: Esc would otherwise do nothing here.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
            &QWidget::close);
    // Set once the table exists: the callback reads its current row through ShowKeptLine.
    model_->OnBackupCut([this] { ShowBackupChanged(); });
    SearchTXT->setFocus();
}

QWidget* ReviewWindow::CreateCountsView()
{
    auto* view = new QWidget(this);
    // The proxy sorts for the view only; KeyCountsModel keeps the run's order, which SaveCounts
    // writes.
    sortedCounts_ = new QSortFilterProxyModel(this);
    sortedCounts_->setSourceModel(counts_);
    sortedCounts_->setSortLocaleAware(true);
    CountsTBL = new QTableView(view);
    CountsTBL->setModel(sortedCounts_);
    CountsTBL->setSelectionBehavior(QAbstractItemView::SelectRows);
    CountsTBL->setSelectionMode(QAbstractItemView::SingleSelection);
    CountsTBL->setWordWrap(false);
    CountsTBL->setTabKeyNavigation(false);
    CountsTBL->verticalHeader()->hide();
    CountsTBL->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    CountsTBL->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    QHeaderView* columns = CountsTBL->horizontalHeader();
    columns->setSectionResizeMode(KeyCountsModel::TextColumn, QHeaderView::Stretch);
    const int numberWidth = fontMetrics().horizontalAdvance(QStringLiteral("Anzahl")) + 40;
    CountsTBL->setColumnWidth(KeyCountsModel::CountColumn, numberWidth);
    CountsTBL->setColumnWidth(KeyCountsModel::LineColumn, numberWidth);
    // The run's order, the most frequent first and then by line, is this
    // sort: ties keep the order they come in.
    CountsTBL->setSortingEnabled(true);
    // Index 0 of SortLST is this sort, so the combo box and the table agree from the start.
    CountsTBL->sortByColumn(KeyCountsModel::CountColumn, Qt::DescendingOrder);

    auto* sortLabel = new QLabel(QStringLiteral("Sortieren &nach:"), view);
    SortLST = new QComboBox(view);
    for (const auto& sort : kSorts) {
        SortLST->addItem(QString::fromUtf8(sort.text));
    }
    sortLabel->setBuddy(SortLST);
    connect(SortLST, &QComboBox::currentIndexChanged, this, [this](int chosen) {
        if (chosen >= 0) {
            // A chosen entry sorts the table, and the header's indicator follows.
            CountsTBL->sortByColumn(kSorts[chosen].column, kSorts[chosen].order);
        }
    });
    connect(columns, &QHeaderView::sortIndicatorChanged, this,
            [this](int column, Qt::SortOrder order) {
                // A header click selects the entry with the same column and order; the blocker
                // keeps that selection from sorting once more through the connection above.
                for (int i = 0; i < static_cast<int>(std::size(kSorts)); ++i) {
                    if (kSorts[i].column == column && kSorts[i].order == order) {
                        const QSignalBlocker quiet(SortLST);
                        SortLST->setCurrentIndex(i);
                    }
                }
            });

    const int keys = counts_->rowCount();
    CountsLBL = new QLabel(view);
    CountsLBL->setTextFormat(Qt::PlainText);
    // Four cases: counts not taken by this run, none repeated, one, or the number of repeated
    // keys, for example "3 Einträge kommen mehrfach vor."
    CountsLBL->setText(!countsKnown_ ? Text(kCountsUnknown)
                       : keys == 0   ? Text(kNoCounts)
                       : keys == 1   ? Text(kOneCount)
                                     : Text(kCounts).arg(keys));
    SaveCountsBTN = new QPushButton(QStringLiteral("Häufigkeit s&peichern…"), view);
    SaveCountsBTN->setAutoDefault(false);
    // Saving needs counts that the run took.
    SaveCountsBTN->setEnabled(countsKnown_);

    auto* sortRow = new QHBoxLayout;
    sortRow->addWidget(sortLabel);
    sortRow->addWidget(SortLST);
    sortRow->addStretch(1);
    auto* row = new QHBoxLayout;
    row->addWidget(CountsLBL, 1);
    row->addWidget(SaveCountsBTN);
    auto* layout = new QVBoxLayout(view);
    layout->addLayout(sortRow);
    layout->addWidget(CountsTBL, 1);
    layout->addLayout(row);
    return view;
}

void ReviewWindow::ShowBackupChanged()
{
    BackupChangedLBL->setText(Text(
        MessageText(kBackupChanged, BackupPathOf(path_), std::to_string(model_->FirstLostLine()))));
    BackupChangedLBL->show();
    // The selected line may be in the lost part now, so the line beneath the table is shown again.
    ShowKeptLine();
}

void ReviewWindow::Search()
{
    // The model drops the old search and starts the new one, or shows all rows again for an empty
    // text.
    model_->SetSearch(SearchTXT->text());
    // At once rather than at the first slice, so the label shows the new state before any row is
    // found.
    ShowHits();
    ShowKeptLine();
}

// An empty table after a search says why; without a search nothing is said.
void ReviewWindow::ShowHits()
{
    const QString search = model_->SearchText();
    if (search.isEmpty()) {
        HitsLBL->clear();
    } else if (model_->Searching()) {
        // While the search runs, rowCount is the number of hits so far.
        HitsLBL->setText(Text(kSearching).arg(model_->rowCount()));
    } else if (model_->rowCount() == 0) {
        HitsLBL->setText(Text(messages::kSearchNoHits).arg(search));
    } else {
        HitsLBL->setText(Text(messages::kSearchHits).arg(model_->rowCount()));
    }
}

void ReviewWindow::ShowKeptLine()
{
    const QModelIndex current = LinesTBL->currentIndex();
    // No row is selected, or the current row lies beyond the rows a new search keeps.
    if (!current.isValid() || current.row() >= model_->rowCount()) {
        KeptLBL->SetFullText(
            QStringLiteral("Wählen Sie eine Zeile, um die behaltene Zeile zu sehen."));
        return;
    }
    const RemovedAt& line = model_->LineAt(current.row());
    const uint64_t kept = model_->KeptLineOf(current.row());
    // Tested in this order: a lost line first, then a key found in another list, and only then
    // does kept == 0 read as an empty line.
    if (model_->Lost(line.line)) {
        KeptLBL->SetFullText(Text(MessageText(kLineLost, std::to_string(line.line))));
        return;
    }
    if (const QString found = model_->FoundIn(current.row()); !found.isEmpty()) {
        KeptLBL->SetFullText(QStringLiteral("Zeile %1 steht %2.").arg(line.line).arg(found));
        return;
    }
    if (kept == 0) {
        KeptLBL->SetFullText(
            QStringLiteral("Zeile %1 ist leer und wiederholt keinen Eintrag.").arg(line.line));
        return;
    }
    KeptLBL->SetFullText(QStringLiteral("Zeile %1 ist eine Doublette von Zeile %2: %3")
                             .arg(line.line)
                             .arg(kept)
                             .arg(model_->TextOf(kept)));
}

std::string ReviewWindow::ProposedSavePath(const std::string& path)
{
    // /d/kunden.csv gives /d/kunden.Doubletten.txt; a name without a dot, or with only a leading
    // one as in .liste, keeps its whole name before the suffix.
    const std::string name = BaseNameOf(path);
    const size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    // The folder part is the path less the name, taken by length, so it keeps its closing slash.
    return path.substr(0, path.size() - name.size()) + stem + ".Doubletten.txt";
}

void ReviewWindow::SaveList()
{
    // A list that leaves lines out is chosen, never stumbled into: Enter
    // saves them all.
    bool onlyShown = false;
    if (model_->Filtering()) {
        // Choose returns the button's index, 0 for all lines, or nothing when the question is
        // dismissed.
        const std::optional<int> answer = boxes_.Choose(
            this, Text(kSaveWhich).arg(model_->SearchText()), {Text(kSaveAll), Text(kSaveShown)});
        if (!answer) {
            return;
        }
        onlyShown = *answer == 1;
    }
    const std::optional<std::string> target = dialog_->Ask(this, ProposedSavePath(path_));
    if (!target) {
        return;
    }
    // A target that names the list or its backup is refused before anything is written.
    if (NamesListOrBackup(*target, path_)) {
        boxes_.Show(this, Text(messages::kSaveOverList), MessageIcon::Critical);
        return;
    }
    const RemovedListForm form =
        NumbersCHK->isChecked() ? RemovedListForm::Numbered : RemovedListForm::Lines;
    // The lines shown are all the search finds, not only those found so far.
    RemovedLines shown;
    if (onlyShown) {
        // Runs the rest of the search now, so rowCount is the final number of hits.
        model_->FinishSearch();
        const int rows = model_->rowCount();
        // A failed Reserve is reported with the out-of-memory error, in the same message as a
        // failed write.
        if (!shown.Reserve(static_cast<uint64_t>(rows), model_->removed().lineEnd())) {
            boxes_.Show(
                this,
                Text(MessageText(messages::kSaveRemovedFailed, *target, SystemErrorText(ENOMEM))),
                MessageIcon::Critical);
            return;
        }
        for (int row = 0; row < rows; ++row) {
            const RemovedAt& line = model_->LineAt(row);
            shown.Add(line.line, line.keptAt);
        }
        // The names of the other lists are copied, so a found entry's list index still names the
        // right list.
        shown.SetOtherLists(model_->removed().otherLists());
    }
    // The save reads the whole backup: it may be what finds it cut short.
    FileError e;
    // No save is tried on a backup known to be cut; the test after the save catches a cut the save
    // itself found, and its message then goes before any error in e.
    if (!model_->BackupCut()) {
        e = SaveRemovedLines(model_->source(), onlyShown ? shown : model_->removed(), *target, form,
                             RemovedListAccessOf(path_));
    }
    if (model_->BackupCut()) {
        boxes_.Show(this, Text(MessageText(kSaveBackupChanged, BackupPathOf(path_))),
                    MessageIcon::Critical);
    } else if (e) {
        boxes_.Show(
            this, Text(MessageText(messages::kSaveRemovedFailed, *target, SystemErrorText(e.code))),
            MessageIcon::Critical);
    } else {
        boxes_.Show(this, Text(MessageText(onlyShown ? kSavedShown : kSavedAll, *target)),
                    MessageIcon::Information);
    }
}

std::string ReviewWindow::ProposedCountsPath(const std::string& path)
{
    const std::string saved = ProposedSavePath(path);
    // Takes off the 15 characters of .Doubletten.txt: /d/kunden.csv gives
    // /d/kunden.Häufigkeit.csv.
    return saved.substr(0, saved.size() - std::string_view(".Doubletten.txt").size()) +
           ".Häufigkeit.csv";
}

// As --counts writes them, in the run's order whatever the view's: the
// whole list of repeated keys.
void ReviewWindow::SaveCounts()
{
    // Also checked here, beside the disabled button.
    if (!countsKnown_) {
        return;
    }
    // The title holds for this question only and is cleared at once, so SaveList's dialog keeps
    // its own title; a dialog passed in from outside does not see it.
    ownDialog_.title = QStringLiteral("Häufigkeit speichern");
    const std::optional<std::string> target = dialog_->Ask(this, ProposedCountsPath(path_));
    ownDialog_.title.clear();
    if (!target) {
        return;
    }
    if (NamesListOrBackup(*target, path_)) {
        boxes_.Show(this, Text(kSaveCountsOverList), MessageIcon::Critical);
        return;
    }
    // The save reads the backup: it may be what finds it cut short.
    FileError e;
    if (!model_->BackupCut()) {
        // counts_->counts() is the run's list, not the proxy's order, so the file's order never
        // depends on the view's sort.
        e = SaveKeyCounts(model_->source(), model_->removed().lineEnd(), counts_->counts(), *target,
                          RemovedListAccessOf(path_));
    }
    if (model_->BackupCut()) {
        boxes_.Show(this, Text(MessageText(kSaveCountsBackupChanged, BackupPathOf(path_))),
                    MessageIcon::Critical);
    } else if (e) {
        boxes_.Show(this, Text(MessageText(kSaveCountsFailed, *target, SystemErrorText(e.code))),
                    MessageIcon::Critical);
    } else {
        boxes_.Show(this, Text(MessageText(kSavedCounts, *target)), MessageIcon::Information);
    }
}

void ReviewWindow::UndoRun()
{
    const std::string backup = BackupPathOf(path_);
    // Each question names what lies where now: after an undo the backup holds
    // the filtered list.
    const std::string_view question =
        unfilteredBack_ ? messages::kUndoAgainQuestion : messages::kUndoQuestion;
    // Answering no leaves both files as they are.
    if (!boxes_.AskYesNo(this, Text(MessageText(question, path_, backup)))) {
        return;
    }
    const UndoReport report = lk::UndoRun(path_, &files_);
    if (report.result == UndoResult::Done) {
        std::swap(files_.list, files_.backup); // the next undo swaps them back
        // unfilteredBack_ tells whether the list now holds the unfiltered text again, and the
        // owner is told the new state.
        unfilteredBack_ = !unfilteredBack_;
        if (onUndone_) {
            onUndone_(unfilteredBack_);
        }
    }
    // A message follows every attempt, whether the undo was done or not, built from the report.
    const Message message = UndoMessage(report, path_);
    boxes_.Show(this, Text(message.text), message.icon);
}

void ReviewWindow::OnCheckSimilar(std::function<void()> check)
{
    checkSimilar_ = std::move(check);
    // An empty function hides the button again.
    SimilarBTN->setVisible(static_cast<bool>(checkSimilar_));
}

void ShowReviewWindow(QWidget* owner, const RunReport& report, const std::string& path,
                      MessageBoxes& boxes, std::function<void(bool unfilteredBack)> onUndone,
                      std::function<void()> checkSimilar)
{
    const std::string backup = BackupPathOf(path);
    FileError error;
    std::unique_ptr<FilteredSource> source = OpenFilteredSource(backup, error);
    // No window is built when the run left no removed lines, when the backup cannot be opened, or
    // when the backup, compared by identity, is no longer the file the run left.
    if (!report.removed || !source || IdentityOf(backup) != report.backupAfter) {
        boxes.Show(owner, Text(MessageText(messages::kReviewUnavailable, backup)),
                   MessageIcon::Critical);
        return;
    }
    // nullptr makes the window ask with its own file dialog; with owner as its parent, it is
    // deleted with the owner at the latest, else when it closes.
    auto* window = new ReviewWindow(report, path, std::move(source), boxes, nullptr, owner);
    window->OnUndone(std::move(onUndone));
    // Without a check the button stays hidden.
    if (checkSimilar) {
        window->OnCheckSimilar(std::move(checkSimilar));
    }
    window->show();
}

} // namespace lk::gui
