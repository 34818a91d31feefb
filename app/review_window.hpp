// The window "Entfernte Zeilen – <Dateiname>" after a run: the removed lines
// as a table with a search, the kept line each one duplicates, saving them
// as a list of their own and taking the run back; beside them, the view
// "Häufigkeit" of the keys that occur more than once.
#pragma once

#include "app/dialogs.hpp"
#include "app/elided_label.hpp"
#include "app/key_counts_model.hpp"
#include "app/removed_lines_model.hpp"
#include "filter/backup/undo.hpp"
#include "filter/run.hpp"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QTabWidget;
class QTableView;

namespace lk::gui {

// Asks where to save; proposed is a full path. Nothing when cancelled.
class SaveFileDialog
{
public:
    virtual ~SaveFileDialog() = default;
    virtual std::optional<std::string> Ask(QWidget* parent, const std::string& proposed) = 0;
};

class QtSaveFileDialog final : public SaveFileDialog
{
public:
    std::optional<std::string> Ask(QWidget* parent, const std::string& proposed) override;
    QString title; // of the next dialog
};

class ReviewWindow final : public QWidget
{
public:
    // source: the run's backup, mapped. boxes and dialog must outlive the
    // window; without dialog Qt's own is used.
    ReviewWindow(const RunReport& report, const std::string& path,
                 std::unique_ptr<FilteredSource> source, MessageBoxes& boxes,
                 SaveFileDialog* dialog = nullptr, QWidget* parent = nullptr);
    ~ReviewWindow() override;

    // The file name proposed for saving: "<name>.Doubletten.txt" beside the list.
    static std::string ProposedSavePath(const std::string& path);
    // The same for the counts: "<name>.Häufigkeit.csv".
    static std::string ProposedCountsPath(const std::string& path);

    // --- Controls, in tab order ---
    // The two views, chosen with their access keys or Ctrl+Tab; the tab bar
    // itself takes no focus, so Tab goes round the controls of the view.
    QTabWidget* ViewsTAB = nullptr;
    QLineEdit* SearchTXT = nullptr;
    QLabel* HitsLBL = nullptr; // beside the field: the hits of a search, or none
    QTableView* LinesTBL = nullptr;
    ElidedLabel* KeptLBL = nullptr;     // one line, elided to the window's width
    QLabel* BackupChangedLBL = nullptr; // shown once the backup is found cut short
    QCheckBox* NumbersCHK = nullptr;
    QPushButton* SaveBTN = nullptr;
    // "Häufigkeit": the repeated keys, sorted by a click on a column's head
    // or, from the keyboard, by the choice in SortLST, which follows the
    // clicks.
    QComboBox* SortLST = nullptr;
    QTableView* CountsTBL = nullptr;
    QLabel* CountsLBL = nullptr; // how many keys repeat
    QPushButton* SaveCountsBTN = nullptr;
    QPushButton* UndoBTN = nullptr;
    QPushButton* CloseBTN = nullptr;
    QPushButton* SimilarBTN = nullptr; // "Ähnliche Einträge prüfen…", shown with OnCheckSimilar

    RemovedLinesModel& Model() { return *model_; }
    KeyCountsModel& CountsModel() { return *counts_; }
    // What CountsTBL shows: the counts in the order chosen.
    QSortFilterProxyModel& SortedCounts() { return *sortedCounts_; }

    // Called after every undo that swapped the files: unfilteredBack is true
    // when the list's name holds the unfiltered list again.
    void OnUndone(std::function<void(bool unfilteredBack)> notify)
    {
        onUndone_ = std::move(notify);
    }

    void OnCheckSimilar(std::function<void()> check);

    // The commands behind the buttons.
    void SaveList();
    void SaveCounts();
    void UndoRun();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    QWidget* CreateCountsView();
    void RememberSize();
    void RestoreSize();
    void Search();
    void ShowKeptLine();
    void ShowHits();
    void ShowBackupChanged();

    std::string path_;
    RunFiles files_; // as the run left them; swapped after every undo
    MessageBoxes& boxes_;
    QtSaveFileDialog ownDialog_;
    SaveFileDialog* dialog_;
    RemovedLinesModel* model_ = nullptr;
    KeyCountsModel* counts_ = nullptr;
    QSortFilterProxyModel* sortedCounts_ = nullptr;
    bool countsKnown_ = false;    // the run counted its keys
    bool unfilteredBack_ = false; // an odd number of undos swapped the files
    std::function<void(bool)> onUndone_;
    std::function<void()> checkSimilar_;
};

// After a run that recorded its removed lines: opens the review window as a
// window of its own over owner, or says why it cannot.
void ShowReviewWindow(QWidget* owner, const RunReport& report, const std::string& path,
                      MessageBoxes& boxes, std::function<void(bool unfilteredBack)> onUndone = {},
                      std::function<void()> checkSimilar = {});

} // namespace lk::gui
