// The lines a run removed, as a table for the review window: Zeile, Inhalt,
// Doublette von Zeile. The texts are read from the mapped backup when a row
// is shown, never copied as a whole; a search keeps the rows whose text
// holds the search text.
#pragma once

#include "filter/casefold.hpp"
#include "filter/line_index.hpp"
#include "filter/removed_list.hpp"

#include <QAbstractTableModel>

#include <memory>
#include <optional>
#include <vector>

namespace lk::gui {

class RemovedLinesModel final : public QAbstractTableModel
{
public:
    enum Column
    {
        LineColumn,
        TextColumn,
        KeptLineColumn,
        ColumnCount
    };

    // source: the bytes the run filtered (its backup).
    RemovedLinesModel(std::shared_ptr<const RemovedLines> removed,
                      std::unique_ptr<FilteredSource> source, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Keeps the rows whose text holds text, upper and lower case alike; an
    // empty text shows all rows again.
    void SetSearch(const QString& text);

    // The removed line shown in row, and the number of the kept line it
    // duplicates (0 for an empty line).
    const RemovedAt& LineAt(int row) const;
    uint64_t KeptLineOf(int row) const;
    // Line number's text (1-based) in the list's encoding.
    QString TextOf(uint64_t number) const;
    // True when the list is UTF-8 (or UTF-16); Windows-1252 otherwise.
    bool Utf8() const { return mapping_ == CaseMapping::Utf8; }

    const RemovedLines& removed() const { return *removed_; }
    const FilteredSource& source() const { return *source_; }

private:
    QString Decode(std::string_view bytes) const;
    std::optional<std::string> Encode(const QString& text) const;

    std::shared_ptr<const RemovedLines> removed_;
    std::unique_ptr<FilteredSource> source_;
    LineIndex lines_;
    CaseMapping mapping_ = CaseMapping::Utf8;
    bool searching_ = false;
    std::vector<uint32_t> rows_; // while searching: the matching entries of removed_
};

} // namespace lk::gui
