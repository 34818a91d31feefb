/*
 * Shows the filter rules as controls in a modal dialog and reads them back as a new FilterOptions.
 * The constructor builds the controls, fills them from the given rules, and then reads the list's
 * first line so its columns can be offered as checkable items. The key columns passed in stay in
 * givenColumns_. They are matched against the columns read, or passed through by Rules() when no
 * columns could be read. Toggling HeaderCHK relabels the column items through LabelColumns.
 */
#include "app/rules_dialog.hpp"

#include "app/core/file_choice.hpp"
#include "app/dialogs.hpp"
#include "app/other_lists_box.hpp"
#include "filter/separators.hpp"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace lk::gui {

// Without a caller's file dialog, the dialog creates and owns a QtOpenFileDialog and files_ points
// at it; with one, ownFiles_ stays empty and files_ uses the caller's.
RulesDialog::RulesDialog(QWidget* parent, const FilterOptions& rules, const RulesListContext& list,
                         OpenFileDialog* files)
    : QDialog(parent), givenColumns_(rules.keyColumns),
      ownFiles_(files == nullptr ? std::make_unique<QtOpenFileDialog>(this) : nullptr),
      files_(files != nullptr ? files : ownFiles_.get())
{
    setWindowTitle(QStringLiteral("Was als gleich gilt"));
    setModal(true);
    // The controls must exist before they are filled. ShowColumns runs after ShowRules because it
    // reads HeaderCHK's state to match named columns.
    CreateControls();
    ShowRules(rules);
    ShowColumns(list);
}

RulesDialog::~RulesDialog() = default;

void RulesDialog::CreateControls()
{
    auto* layout = new QVBoxLayout(this);
    HeaderCHK = new QCheckBox(QStringLiteral("Erste Zeile ist eine &Kopfzeile"), this);
    layout->addWidget(HeaderCHK);

    ColumnsLBL = new QLabel(
        QStringLiteral("&Spalten, die gleich sein müssen (keine angekreuzt: die erste Spalte):"),
        this);
    ColumnsLST = new QListWidget(this);
    ColumnsLBL->setBuddy(ColumnsLST);
    // The list is about six text lines high, so it keeps its size even while it is disabled and
    // empty.
    ColumnsLST->setMinimumHeight(ColumnsLST->fontMetrics().height() * 6);
    ColumnsNoteLBL = new QLabel(this);
    ColumnsNoteLBL->setWordWrap(true);
    layout->addWidget(ColumnsLBL);
    layout->addWidget(ColumnsLST);
    layout->addWidget(ColumnsNoteLBL);

    auto* spellings = new QGroupBox(QStringLiteral("Als gleich gilt auch"), this);
    auto* spellingsLayout = new QVBoxLayout(spellings);
    BlanksCHK = new QCheckBox(
        QStringLiteral(
            "&Leerzeichen am Rand und doppelte übergehen („ Anna  Berg “ = „Anna Berg“)"),
        spellings);
    UmlautsCHK = new QCheckBox(
        QStringLiteral("&Umlaute wie umschrieben („Müller“ = „Mueller“, „Straße“ = „Strasse“)"),
        spellings);
    AccentsCHK = new QCheckBox(QStringLiteral("&Akzente übergehen („José“ = „Jose“)"), spellings);
    PunctuationCHK = new QCheckBox(
        QStringLiteral("Satz&zeichen übergehen („Dr. Meier“ = „Dr Meier“)"), spellings);
    for (QCheckBox* box : {BlanksCHK, UmlautsCHK, AccentsCHK, PunctuationCHK}) {
        spellingsLayout->addWidget(box);
    }
    layout->addWidget(spellings);

    auto* keep = new QGroupBox(QStringLiteral("Es bleibt:"), this);
    auto* keepLayout = new QVBoxLayout(keep);
    KeepFirstOPT = new QRadioButton(QStringLiteral("die &erste Zeile"), keep);
    KeepLastOPT = new QRadioButton(QStringLiteral("die le&tzte Zeile"), keep);
    UniqueOnlyOPT =
        new QRadioButton(QStringLiteral("&nur Einträge, die genau einmal vorkommen"), keep);
    for (QRadioButton* option : {KeepFirstOPT, KeepLastOPT, UniqueOnlyOPT}) {
        keepLayout->addWidget(option);
    }
    layout->addWidget(keep);

    // Beside the duplicates: what already stands in other lists (a list of
    // addresses not to be written to, last year's mailing).
    OthersLBL = new QLabel(QStringLiteral("Auch entfernen, was in &diesen Listen steht:"), this);
    OthersLST = new OtherListsBox(this);
    OthersLBL->setBuddy(OthersLST);
    OthersLST->setMinimumHeight(OthersLST->fontMetrics().height() * 4);
    OthersLST->setToolTip(QStringLiteral("Listen hinzufügen oder hierher ziehen"));
    AddOtherBTN = new QPushButton(QStringLiteral("&Hinzufügen…"), this);
    RemoveOtherBTN = new QPushButton(QStringLiteral("Ent&fernen"), this);
    auto* othersButtons = new QHBoxLayout();
    othersButtons->addWidget(AddOtherBTN);
    othersButtons->addWidget(RemoveOtherBTN);
    othersButtons->addStretch();
    layout->addWidget(OthersLBL);
    layout->addWidget(OthersLST);
    layout->addLayout(othersButtons);
    connect(AddOtherBTN, &QPushButton::clicked, this, [this] { AddOtherList(); });
    connect(RemoveOtherBTN, &QPushButton::clicked, this, [this] { RemoveOtherList(); });
    // Remove is enabled only while a row is current. Inserted and removed rows also re-run this
    // check, because adding or taking a path can change the current row without the user clicking.
    const auto updateRemove = [this] {
        RemoveOtherBTN->setEnabled(OthersLST->currentRow() >= 0 && OthersLST->count() > 0);
    };
    connect(OthersLST, &QListWidget::currentRowChanged, this, updateRemove);
    connect(OthersLST->model(), &QAbstractItemModel::rowsInserted, this, updateRemove);
    connect(OthersLST->model(), &QAbstractItemModel::rowsRemoved, this, updateRemove);
    // Called once here so the button starts disabled while the list is still empty.
    updateRemove();

    auto* buttons = new QDialogButtonBox(this);
    OkBTN = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    CancelBTN = buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    OkBTN->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Label takes the header flag, so each toggle rewrites the text of every column item.
    connect(HeaderCHK, &QCheckBox::toggled, this, [this] { LabelColumns(); });
}

void RulesDialog::ShowRules(const FilterOptions& rules)
{
    HeaderCHK->setChecked(rules.header);
    BlanksCHK->setChecked(rules.ignoreBlanks);
    UmlautsCHK->setChecked(rules.foldUmlauts);
    AccentsCHK->setChecked(rules.ignoreAccents);
    PunctuationCHK->setChecked(rules.ignorePunctuation);
    // Each KeepRule value checks its own option; the radio buttons in the shared group uncheck the
    // others.
    KeepFirstOPT->setChecked(rules.keep == KeepRule::First);
    KeepLastOPT->setChecked(rules.keep == KeepRule::Last);
    UniqueOnlyOPT->setChecked(rules.keep == KeepRule::UniqueOnly);
    for (const std::string& path : rules.excludeLists) {
        OthersLST->AddPath(path);
    }
}

void RulesDialog::AddOtherList()
{
    OpenFileRequest request;
    request.title = "Bitte wählen Sie eine Liste, deren Einträge entfernt werden sollen ...";
    request.filter = std::string(kOpenDialogFilter);
    const std::vector<std::string> paths = OthersLST->Paths();
    // The file dialog starts at the most recently added list, which makes a neighbouring file easy
    // to pick.
    if (!paths.empty()) {
        request.fileName = paths.back();
    }
    if (const std::optional<std::string> path = files_->Ask(request)) {
        OthersLST->AddPath(*path);
    }
    // Focus returns to the list whether or not a path was chosen.
    OthersLST->setFocus();
}

void RulesDialog::RemoveOtherList()
{
    const int row = OthersLST->currentRow();
    if (row >= 0) {
        // takeItem gives the item back to the caller, so it is deleted here. Without a current
        // row, nothing is removed.
        delete OthersLST->takeItem(row);
    }
    OthersLST->setFocus();
}

void RulesDialog::ShowColumns(const RulesListContext& list)
{
    QString note;
    if (!list.multiColumn) {
        note = QStringLiteral("Spalten wählen Sie, sobald im Hauptfenster „Liste enthält mehrere "
                              "Spalten“ angekreuzt und das Trennzeichen gewählt ist.");
    } else if (list.path == kNoFile) {
        note = QStringLiteral("Die Spalten stehen hier, sobald eine Liste gewählt ist.");
    } else if (columns_ = ListColumns::Read(list.path, list.separatorCode); !columns_) {
        note = QStringLiteral("Die erste Zeile der Liste lässt sich nicht lesen.");
    } else {
        note = QStringLiteral("Aus der ersten Zeile der Liste, getrennt durch: %1.")
                   .arg(FromUtf8(SeparatorDisplayName(list.separatorCode)));
    }
    // Without readable columns the chosen columns stay visible in the note; for example, given
    // {"Name", "3"}, the note ends " Gewählt sind: Name, 3.".
    if (!columns_ && !givenColumns_.empty()) {
        QString given;
        for (const std::string& column : givenColumns_) {
            given += (given.isEmpty() ? QString() : QStringLiteral(", ")) + FromUtf8(column);
        }
        note += QStringLiteral(" Gewählt sind: %1.").arg(given);
    }
    ColumnsNoteLBL->setText(note);
    // Without columns there is nothing to tick, so the label and list are disabled and the method
    // stops before adding items.
    ColumnsLBL->setEnabled(columns_.has_value());
    ColumnsLST->setEnabled(columns_.has_value());
    if (!columns_) {
        return;
    }
    const bool header = HeaderCHK->isChecked();
    // One unchecked item per column. Their text comes later, from LabelColumns.
    for (size_t index = 0; index < columns_->Count(); ++index) {
        auto* item = new QListWidgetItem(ColumnsLST);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // A column the next run would look for in vain is named, not left out.
    QString unknown;
    for (const std::string& column : givenColumns_) {
        // A given column that IndexOf finds under the current header setting checks its item. Any
        // other is collected for the note, because Rules() returns only checked items.
        if (const std::optional<size_t> index = columns_->IndexOf(column, header)) {
            ColumnsLST->item(static_cast<int>(*index))->setCheckState(Qt::Checked);
        } else {
            unknown += (unknown.isEmpty() ? QString() : QStringLiteral(", ")) +
                       QStringLiteral("„%1“").arg(FromUtf8(column));
        }
    }
    if (!unknown.isEmpty()) {
        // The whole note is replaced, so the text built above is repeated before the unknown
        // names.
        ColumnsNoteLBL->setText(note + QStringLiteral(" Gewählt, aber nicht in der Liste zu "
                                                      "finden: %1; mit „OK“ fällt das weg.")
                                           .arg(unknown));
    }
    // The items are labelled only now, after they all exist and the checks are set.
    LabelColumns();
    // Row 0 is made current so the keyboard starts on the first column.
    ColumnsLST->setCurrentRow(0);
}

void RulesDialog::LabelColumns()
{
    if (!columns_) {
        return;
    }
    for (size_t index = 0; index < columns_->Count(); ++index) {
        ColumnsLST->item(static_cast<int>(index))
            ->setText(columns_->Label(index, HeaderCHK->isChecked()));
    }
}

FilterOptions RulesDialog::Rules() const
{
    FilterOptions rules;
    rules.header = HeaderCHK->isChecked();
    rules.ignoreBlanks = BlanksCHK->isChecked();
    rules.foldUmlauts = UmlautsCHK->isChecked();
    rules.ignoreAccents = AccentsCHK->isChecked();
    rules.ignorePunctuation = PunctuationCHK->isChecked();
    // First is the fallback whenever neither Last nor UniqueOnly is checked.
    rules.keep = KeepLastOPT->isChecked()     ? KeepRule::Last
                 : UniqueOnlyOPT->isChecked() ? KeepRule::UniqueOnly
                                              : KeepRule::First;
    rules.excludeLists = OthersLST->Paths();
    // With columns read, keyColumns comes only from the checked items, each turned into a key by
    // KeyColumn with the header flag. Given columns that could not be matched are dropped here.
    if (columns_) {
        for (size_t index = 0; index < columns_->Count(); ++index) {
            if (ColumnsLST->item(static_cast<int>(index))->checkState() == Qt::Checked) {
                rules.keyColumns.push_back(columns_->KeyColumn(index, rules.header));
            }
        }
    } else {
        // A name means nothing without the header it comes from.
        for (const std::string& column : givenColumns_) {
            // With the header off, only entries that IsColumnNumber accepts are kept. With it on,
            // every given column passes unchanged.
            if (rules.header || IsColumnNumber(column)) {
                rules.keyColumns.push_back(column);
            }
        }
    }
    return rules;
}

} // namespace lk::gui
