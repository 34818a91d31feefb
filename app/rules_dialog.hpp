// "Was als gleich gilt": the rules beyond the window's options that decide
// whether two lines are the same entry. Modal; every control has its access
// key or is reached by Tab, Enter takes the rules, Esc leaves them.
#pragma once

#include "app/core/file_choice.hpp"
#include "app/list_columns.hpp"
#include "filter/options.hpp"

#include <QDialog>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace lk::gui {

// The chosen list the columns are read from, as the window shows it.
struct RulesListContext
{
    std::string path; // kNoFile when none is chosen
    bool multiColumn = false;
    int32_t separatorCode = 9;
};

class OtherListsBox;

class RulesDialog final : public QDialog
{
public:
    // files: the open dialog that adds an other list; nullptr: the system's.
    RulesDialog(QWidget* parent, const FilterOptions& rules, const RulesListContext& list,
                OpenFileDialog* files = nullptr);
    ~RulesDialog() override;

    // The rules as the dialog shows them: keyColumns, header, ignoreBlanks,
    // foldUmlauts, ignoreAccents, ignorePunctuation, keep and excludeLists;
    // nothing else.
    // Without the list's columns in view the key columns stay as they were
    // given (numbers only, once the header is off).
    FilterOptions Rules() const;

    QCheckBox* HeaderCHK = nullptr;
    QLabel* ColumnsLBL = nullptr; // "&Spalten …", the list's access key
    QListWidget* ColumnsLST = nullptr;
    QLabel* ColumnsNoteLBL = nullptr; // why there are no columns, or how they are cut
    QCheckBox* BlanksCHK = nullptr;
    QCheckBox* UmlautsCHK = nullptr;
    QCheckBox* AccentsCHK = nullptr;
    QCheckBox* PunctuationCHK = nullptr;
    QRadioButton* KeepFirstOPT = nullptr;
    QRadioButton* KeepLastOPT = nullptr;
    QRadioButton* UniqueOnlyOPT = nullptr;
    QLabel* OthersLBL = nullptr; // "Auch entfernen, was in &diesen Listen steht:"
    OtherListsBox* OthersLST = nullptr;
    QPushButton* AddOtherBTN = nullptr;
    QPushButton* RemoveOtherBTN = nullptr;
    QPushButton* OkBTN = nullptr;
    QPushButton* CancelBTN = nullptr;

private:
    void CreateControls();
    void ShowRules(const FilterOptions& rules);
    void ShowColumns(const RulesListContext& list);
    void LabelColumns(); // after the header's tick changed
    void AddOtherList();
    void RemoveOtherList();

    std::optional<ListColumns> columns_; // nothing: the list's columns are not in view
    std::vector<std::string> givenColumns_;
    std::unique_ptr<OpenFileDialog> ownFiles_;
    OpenFileDialog* files_;
};

} // namespace lk::gui
