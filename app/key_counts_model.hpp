// The keys a run found more than once, as a table for the view "Häufigkeit"
// of the window of removed lines: Anzahl, Zeile, Inhalt. The first line of
// each key is read from the backup when its row is shown, through the model
// of removed lines, which decodes it as the run compared it and knows a
// backup cut short.
#pragma once

#include "app/removed_lines_model.hpp"
#include "filter/keep/key_groups.hpp"

#include <QAbstractTableModel>

#include <memory>
#include <vector>

namespace lk::gui {

class KeyCountsModel final : public QAbstractTableModel
{
public:
    enum Column
    {
        CountColumn,
        LineColumn,
        TextColumn,
        ColumnCount
    };

    // counts in the order the run gives them (the most frequent first, then
    // by line); lines must outlive the model.
    KeyCountsModel(std::shared_ptr<const std::vector<KeyCount>> counts,
                   const RemovedLinesModel& lines, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    const std::vector<KeyCount>& counts() const { return *counts_; }

private:
    std::shared_ptr<const std::vector<KeyCount>> counts_;
    const RemovedLinesModel& lines_;
};

} // namespace lk::gui
