/*
 * Runs the similar-entries search off the GUI thread behind a progress dialog and, when it finds
 * groups, opens SimilarWindow on them. The window owns the search's SimilarList and copies each
 * grouped line's bytes into shownLines_. It lets the person tick lines in SimilarGroupsModel by
 * mouse or keys, and the count label and Apply button follow every check change. Apply makes sure
 * the file is still the one searched, then closes the window and frees the list, and only then
 * calls the apply callback. SaveList writes the groups to another file through RemovedFile's
 * Write, Commit and Undo.
 */
#include "app/similar_window.hpp"

#include "app/centre_over_owner.hpp"

#include "filter/backup/file_identity.hpp"
#include "filter/removed/line_index.hpp"
#include "filter/removed/saved_list.hpp"
#include "filter/removed/target_file.hpp"
#include "filter/similar_messages.hpp"
#include "kobaltsammlung/paths.hpp"

#include <QEventLoop>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <thread>

namespace lk::gui {
namespace {

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

// Hands the search's progress from its thread to the dialog, and the
// dialog's Esc back to the search.
class SearchProgress final : public SimilarObserver
{
public:
    // Both callbacks tell the search whether it may go on, and they return false once the dialog's
    // cancel has set stop.
    bool OnPreparing() override { return !stop.load(); }
    bool OnSimilarProgress(SimilarStage stage, uint64_t done, uint64_t total) override
    {
        // A zero total would divide by zero, so such a report only passes on stop and leaves
        // percent as it was.
        if (total != 0) {
            // The keys take about a third of the search, the slips the rest.
            const uint64_t within = std::min<uint64_t>(100, done * 100 / total);
            // Example: Keys at 50 of 100 gives within 50 and 16 percent, and Typos at 50 of 100
            // gives 33 + 33 = 66. Any other stage shows 100.
            percent.store(static_cast<int>(stage == SimilarStage::Keys    ? within / 3
                                           : stage == SimilarStage::Typos ? 33 + within * 2 / 3
                                                                          : 100));
        }
        return !stop.load();
    }

    // Written by the worker thread and read by the timer on the GUI thread, and stop goes the
    // other way. As atomics, neither needs a lock.
    std::atomic<int> percent{0};
    std::atomic<bool> stop{false};
};

// The search on a thread of its own, so that the window keeps painting and
// hears Esc while a large list is examined.
std::unique_ptr<SimilarList> Search(QWidget* owner, const std::string& path,
                                    const FilterOptions& options)
{
    SearchProgress progress;
    std::unique_ptr<SimilarList> list;
    std::exception_ptr failure;
    QProgressDialog dialog(QStringLiteral("Ähnliche Einträge werden gesucht…"),
                           QStringLiteral("&Abbrechen"), 0, 100, owner);
    dialog.setWindowTitle(QStringLiteral("Listenkamm"));
    dialog.setWindowModality(Qt::WindowModal);
    // The dialog only appears once the search has taken 300 ms. It neither resets nor hides itself
    // at 100 percent, and it goes when this function returns.
    dialog.setMinimumDuration(300);
    dialog.setAutoReset(false);
    dialog.setAutoClose(false);
    QObject::connect(&dialog, &QProgressDialog::canceled, &dialog,
                     [&progress] { progress.stop.store(true); });
    QEventLoop loop;
    QTimer timer;
    // The worker never touches the dialog. This timer, running on the GUI thread, copies percent
    // into it every 50 ms.
    QObject::connect(&timer, &QTimer::timeout, &dialog,
                     [&] { dialog.setValue(progress.percent.load()); });
    timer.start(50);
    // list, failure and progress are captured by reference, and the join below keeps them alive
    // until the thread has ended.
    std::thread worker([&] {
        try {
            list = SearchSimilar(path, options, 0, progress);
        } catch (...) {
            failure = std::current_exception();
        }
        // Queued, so the quit runs on the GUI thread. If the worker finishes before exec starts,
        // the event waits in the queue and still ends the loop.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    timer.stop();
    if (failure) {
        // A search's exception crosses to the calling thread here, after the join, as if the
        // search had run inline.
        std::rethrow_exception(failure);
    }
    return list;
}

} // namespace

SimilarWindow::SimilarWindow(std::unique_ptr<SimilarList> list, const std::string& path,
                             MessageBoxes& boxes, ApplyChosenLines apply, SaveFileDialog* dialog,
                             QWidget* parent)
    : QWidget(parent, Qt::Window), list_(std::move(list)), path_(path), boxes_(boxes),
      apply_(std::move(apply)), dialog_(dialog != nullptr ? dialog : &ownDialog_)
{
    // With this attribute close() hands the window to deletion, which is why Apply copies what it
    // needs before closing.
    setAttribute(Qt::WA_DeleteOnClose);
    ownDialog_.title = QStringLiteral("Ähnliche Einträge speichern");
    setWindowTitle(
        QStringLiteral("Ähnliche Einträge – %1").arg(PathToQString(std::string(BaseName(path)))));
    // Every line of every group is entered, so Apply's at() finds each chosen number.
    const LineIndex index(list_->text.content, list_->text.layout.lineEnd);
    for (const SimilarGroup& group : list_->found.groups) {
        for (const SimilarLine& line : group.lines) {
            shownLines_.emplace(line.line, index.Line(line.line));
        }
    }
    model_ =
        new SimilarGroupsModel(list_->found.groups, list_->text, list_->found.listIsUtf8, this);
    CreateControls();
    ShowCount();
}

SimilarWindow::~SimilarWindow() = default;

void SimilarWindow::CreateControls()
{
    GroupsTRV = new QTreeView(this);
    GroupsTRV->setModel(model_);
    GroupsTRV->setUniformRowHeights(true);
    GroupsTRV->setSelectionBehavior(QAbstractItemView::SelectRows);
    GroupsTRV->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GroupsTRV->expandAll();
    GroupsTRV->header()->setSectionResizeMode(SimilarGroupsModel::kContentColumn,
                                              QHeaderView::Stretch);
    GroupsTRV->header()->setStretchLastSection(false);
    GroupsTRV->resizeColumnToContents(SimilarGroupsModel::kLineColumn);
    // Lets eventFilter see Space and Enter before the tree handles them.
    GroupsTRV->installEventFilter(this);
    CountLBL = new QLabel(this);
    SaveBTN = new QPushButton(QStringLiteral("Als Liste &speichern…"), this);
    ApplyBTN = new QPushButton(QStringLiteral("Ü&bernehmen"), this);
    CloseBTN = new QPushButton(QStringLiteral("S&chließen"), this);
    for (QPushButton* button : {SaveBTN, ApplyBTN, CloseBTN}) {
        button->setAutoDefault(false);
    }
    auto* hint = new QLabel(
        QStringLiteral("Leertaste: Zeile behalten oder entfernen · Pfeiltasten: bewegen · "
                       "Eingabetaste: nächste Gruppe"),
        this);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(CountLBL, 1);
    buttonRow->addWidget(SaveBTN);
    buttonRow->addWidget(ApplyBTN);
    buttonRow->addWidget(CloseBTN);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GroupsTRV, 1);
    layout->addWidget(hint);
    layout->addLayout(buttonRow);
    setTabOrder(GroupsTRV, SaveBTN);
    setTabOrder(SaveBTN, ApplyBTN);
    setTabOrder(ApplyBTN, CloseBTN);
    connect(SaveBTN, &QPushButton::clicked, this, [this] { SaveList(); });
    connect(ApplyBTN, &QPushButton::clicked, this, [this] { Apply(); });
    connect(CloseBTN, &QPushButton::clicked, this, &QWidget::close);
    // A window of its own, no dialog: Esc would otherwise do nothing here.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
            &QWidget::close);
    // Connected after the model's own itemChanged handler, so Qt runs that recount first and
    // ShowCount reads the new chosen_.
    connect(model_, &QStandardItemModel::itemChanged, this, [this] { ShowCount(); });
    // The first line to decide on: the second of the first group.
    const QModelIndex first = model_->index(0, 0);
    // A group of one line has no second row, so the cursor then rests on the group's head.
    GroupsTRV->setCurrentIndex(model_->rowCount(first) > 1 ? model_->index(1, 0, first) : first);
    GroupsTRV->setFocus();
    resize(760, 480);
}

void SimilarWindow::ShowCount()
{
    const int count = model_->ChosenCount();
    // Only exactly one takes the singular, and zero takes the plural: "0 Zeilen werden entfernt."
    CountLBL->setText(count == 1 ? QStringLiteral("1 Zeile wird entfernt.")
                                 : QStringLiteral("%1 Zeilen werden entfernt.").arg(count));
    ApplyBTN->setEnabled(count > 0);
}

// Space toggles the line under the cursor, Enter moves to the next group:
// the whole decision can be made without a mouse.
bool SimilarWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses on the tree are taken. Returning true keeps Space and Enter from the tree's
    // own handling.
    if (watched == GroupsTRV && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Space) {
            ToggleCurrent();
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            NextGroup();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SimilarWindow::ToggleCurrent()
{
    const QModelIndex current = GroupsTRV->currentIndex();
    // Column 0 is used whatever column the cursor is in, so Space on a line's content still
    // toggles its box. Head rows are not checkable and are left alone. The change emits
    // itemChanged, which updates the count and the label.
    QStandardItem* line = model_->itemFromIndex(current.siblingAtColumn(0));
    if (line == nullptr || !line->isCheckable()) {
        return;
    }
    line->setCheckState(line->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

void SimilarWindow::NextGroup()
{
    const QModelIndex current = GroupsTRV->currentIndex();
    // From a line row its parent is the group, and from a head row the index already is the group.
    const QModelIndex head = current.parent().isValid() ? current.parent() : current;
    const QModelIndex next = model_->index(head.row() + 1, 0);
    if (!next.isValid()) {
        return; // the last group: the cursor stays
    }
    // The same rule as the first cursor: the second line when the group has more than one, else
    // its only line.
    GroupsTRV->setCurrentIndex(model_->rowCount(next) > 1 ? model_->index(1, 0, next)
                                                          : model_->index(0, 0, next));
}

void SimilarWindow::Apply()
{
    const std::vector<uint64_t> lines = model_->ChosenLines();
    if (lines.empty()) {
        return;
    }
    // The line numbers hold only for the list as it was searched: for no
    // other file under its name, and not once another program or a run has
    // changed it. The run then finds each line as it was, or changes nothing.
    const std::string& searched = list_->report.filePath.empty() ? path_ : list_->report.filePath;
    if (IdentityOf(searched) != list_->searched || list_->file.cut()) {
        boxes_.Show(this, Text(MessageText(messages::kSimilarListChanged, path_)),
                    MessageIcon::Critical);
        return;
    }
    std::vector<std::string> contents;
    for (const uint64_t line : lines) {
        // at() cannot miss, since the constructor entered every line of every group and
        // ChosenLines only returns those.
        contents.push_back(shownLines_.at(line));
    }
    // The window goes before the run changes the list.
    const ApplyChosenLines apply = apply_;
    // Copied into locals because after close() the call should not rest on the members of a window
    // handed to deletion.
    const std::string path = path_;
    close();
    list_.reset(); // the search holds the list: the run must find it free
    if (apply) {
        apply(path, lines, contents);
    }
}

bool SimilarWindow::Holds(const std::string& path) const
{
    const FileIdentity held = IdentityOf(path_);
    // A path that no longer exists never matches, and once Apply has freed list_ the window holds
    // nothing.
    return list_ != nullptr && held.present && held == IdentityOf(path);
}

std::string SimilarWindow::ProposedSavePath(const std::string& path)
{
    const std::string name(BaseName(path));
    const size_t dot = name.rfind('.');
    // A dot at position 0 starts the name and is not an extension: ".liste" gives
    // ".liste.Ähnliche.csv", and "/d/kunden.txt" gives "/d/kunden.Ähnliche.csv". The directory
    // part is kept.
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    return path.substr(0, path.size() - name.size()) + stem + ".Ähnliche.csv";
}

void SimilarWindow::SaveList()
{
    // A cancelled dialog returns nothing, and nothing is written.
    const std::optional<std::string> target = dialog_->Ask(this, ProposedSavePath(path_));
    if (!target) {
        return;
    }
    // Refused before any file is touched, since the message forbids the list itself and its backup
    // as targets.
    if (NamesListOrBackup(*target, path_)) {
        boxes_.Show(this,
                    QStringLiteral("Die Gruppen können nicht in die Liste selbst oder ihre "
                                   "Sicherungskopie geschrieben werden.\n\nBitte wählen Sie "
                                   "einen anderen Dateinamen."),
                    MessageIcon::Critical);
        return;
    }
    const RemovedTarget place = LookAtTarget(*target);
    FileError error;
    if (place.kind == TargetKind::Unsuitable) {
        // An unsuitable target that brings no error code of its own is reported as EISDIR.
        error = {place.error != 0 ? place.error : EISDIR};
    }
    // Complete under a hidden name first, with the list's permissions, then
    // under its own; a list changed since the search is not written from.
    RemovedFile file;
    if (!error) {
        error = file.Write(
            place,
            [this](LineSink& sink, const std::function<FileError()>& finish) {
                return WriteSimilarGroups(list_->text, list_->found.listIsUtf8, list_->found.groups,
                                          sink, finish);
            },
            RemovedListAccessOf(path_));
    }
    // Checked again after Write, since the groups were read from the list while writing. A cut
    // list fails the save with ESTALE before any commit.
    if (!error && list_->file.cut()) {
        error = {ESTALE};
    }
    if (!error) {
        error = file.Commit();
    }
    if (error) {
        // Runs after a failure in Write, in the cut check or in Commit alike.
        file.Undo();
        boxes_.Show(
            this,
            Text(MessageText(messages::kSimilarNotSaved, *target, SystemErrorText(error.code))),
            MessageIcon::Critical);
        return;
    }
    file.Keep();
    boxes_.Show(this,
                QStringLiteral("Die Gruppen ähnlicher Einträge wurden in \"%1\" gespeichert.")
                    .arg(PathToQString(*target)),
                MessageIcon::Information);
}

SimilarWindow* ShowSimilarWindow(QWidget* owner, const std::string& path,
                                 const FilterOptions& options, MessageBoxes& boxes,
                                 ApplyChosenLines apply, SaveFileDialog* dialog)
{
    // Search rethrows the worker's exception, so a failed search leaves this function before any
    // window exists.
    std::unique_ptr<SimilarList> list = Search(owner, path, options);
    const std::optional<Message> message = SimilarMessage(*list, path);
    // Any outcome other than Written, and a search without groups, ends here without a window.
    if (list->report.outcome != RunOutcome::Written || list->found.groups.empty()) {
        if (message) { // nothing for a search ended with Esc
            boxes.Show(owner, Text(message->text), message->icon);
        }
        return nullptr;
    }
    // Parented to owner but deleted on close, so the returned pointer is only valid until the
    // window closes.
    auto* window = new SimilarWindow(std::move(list), path, boxes, std::move(apply), dialog, owner);
    CentreOverOwner(*window);
    window->show();
    return window;
}

} // namespace lk::gui
