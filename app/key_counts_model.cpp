/*
 * Presents a shared, read-only list of key counts as a flat three-column table. The count and line
 * come straight from each KeyCount. The text is fetched from the removed-lines model by line
 * number each time a row asks for it.
 */
#include "app/key_counts_model.hpp"

#include <algorithm>
#include <climits>

namespace lk::gui {

// A null counts pointer becomes an empty vector, so every later dereference of counts_ holds
// without a check.
KeyCountsModel::KeyCountsModel(std::shared_ptr<const std::vector<KeyCount>> counts,
                               const RemovedLinesModel& lines, QObject* parent)
    : QAbstractTableModel(parent),
      counts_(counts ? std::move(counts) : std::make_shared<const std::vector<KeyCount>>()),
      lines_(lines)
{
}

int KeyCountsModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent means a child level, which this flat table does not have. The size is capped
    // at INT32_MAX because Qt counts rows in int, so entries past that are never shown.
    return parent.isValid() ? 0 : static_cast<int>(std::min<size_t>(counts_->size(), INT32_MAX));
}

int KeyCountsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant KeyCountsModel::data(const QModelIndex& index, int role) const
{
    // rowCount() here is the capped size, so any row that passes this test is a valid index into
    // counts_.
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    // Answered before the role filter, so the Anzahl and Zeile columns are right-aligned in every
    // row.
    if (role == Qt::TextAlignmentRole && index.column() != TextColumn) {
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    }
    if (role != Qt::DisplayRole) {
        return {};
    }
    const KeyCount& key = (*counts_)[static_cast<size_t>(index.row())];
    switch (index.column()) {
    case CountColumn:
        return QVariant::fromValue<qulonglong>(key.count);
    case LineColumn:
        return QVariant::fromValue<qulonglong>(key.line);
    case TextColumn:
        // The text is not stored: each request for this cell goes through lines_.
        return lines_.TextOf(key.line);
    default:
        return {};
    }
}

QVariant KeyCountsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical) {
        return {};
    }
    // A first click on "Anzahl" shows the most frequent first, as the run
    // sorts them.
    if (role == Qt::InitialSortOrderRole) {
        return section == CountColumn ? QVariant(int{Qt::DescendingOrder}) : QVariant();
    }
    if (role != Qt::DisplayRole) {
        return {};
    }
    switch (section) {
    case CountColumn:
        return QStringLiteral("Anzahl");
    case LineColumn:
        return QStringLiteral("Zeile");
    case TextColumn:
        return QStringLiteral("Inhalt");
    default:
        return {};
    }
}

} // namespace lk::gui
