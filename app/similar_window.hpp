// The window "Ähnliche Einträge – <Dateiname>": the groups of lines that
// likely name the same entry, each line checked to go or to stay, the count
// of lines to remove, applying the choice as a run and saving the groups as
// a list of their own. The search runs on a thread of its own while a
// progress dialog shows how far it is; Esc ends it.
#pragma once

#include "app/dialogs.hpp"
#include "app/review_window.hpp"
#include "app/similar_groups_model.hpp"
#include "filter/options.hpp"
#include "filter/similar/similar_list.hpp"

#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QTreeView;

namespace lk::gui {

// Removes the chosen lines (ascending, from 1) from the list at path as a
// run: with backup, final message and undo; contents holds what each of them
// held when searched, for the run to find them unchanged.
using ApplyChosenLines =
    std::function<void(const std::string& path, const std::vector<uint64_t>& lines,
                       const std::vector<std::string>& contents)>;

class SimilarWindow final : public QWidget
{
public:
    // list: the search's result with at least one group. boxes and dialog
    // must outlive the window; without dialog Qt's own is used.
    SimilarWindow(std::unique_ptr<SimilarList> list, const std::string& path, MessageBoxes& boxes,
                  ApplyChosenLines apply, SaveFileDialog* dialog = nullptr,
                  QWidget* parent = nullptr);
    ~SimilarWindow() override;

    // Whether the list the window holds is the file at path (any name of it).
    bool Holds(const std::string& path) const;

    // The file name proposed for saving: "<name>.Ähnliche.csv" beside the list.
    static std::string ProposedSavePath(const std::string& path);

    // --- Controls, in tab order ---
    QTreeView* GroupsTRV = nullptr;
    QLabel* CountLBL = nullptr; // "<n> Zeilen werden entfernt."
    QPushButton* SaveBTN = nullptr;
    QPushButton* ApplyBTN = nullptr;
    QPushButton* CloseBTN = nullptr;

    SimilarGroupsModel& Model() { return *model_; }

    // The commands behind the buttons. Apply refuses, naming the list, once
    // the list is no longer the file it was, as it was, when searched.
    void Apply();
    void SaveList();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void ShowCount();
    void ToggleCurrent();
    void NextGroup();

    std::unique_ptr<SimilarList> list_;
    // The bytes of each grouped line, by number, as the window shows them: a
    // mapped list changed in place would show its new bytes.
    std::map<uint64_t, std::string> shownLines_;
    std::string path_;
    MessageBoxes& boxes_;
    ApplyChosenLines apply_;
    QtSaveFileDialog ownDialog_;
    SaveFileDialog* dialog_;
    SimilarGroupsModel* model_ = nullptr;
};

// Searches the list at path for similar entries with options, showing the
// progress over owner, and opens the window of its groups; says so instead
// when there are none or the search failed. Returns the window, or nullptr.
SimilarWindow* ShowSimilarWindow(QWidget* owner, const std::string& path,
                                 const FilterOptions& options, MessageBoxes& boxes,
                                 ApplyChosenLines apply, SaveFileDialog* dialog = nullptr);

} // namespace lk::gui
