// The lines a run removed, as a table for the review window: Zeile, Inhalt,
// Doublette von Zeile. The texts are read from the mapped backup when a row
// is shown, never copied as a whole, and decoded as the run compared them:
// in a list that is not UTF-8 throughout, a line that is UTF-8 by itself is
// UTF-8 and any other Windows-1252; a search keeps the rows whose text
// holds the search text, found a slice at a time beside the window. Should another program cut the
// backup short meanwhile, its lost part reads as zeros (the mapping's guard, see whole_file.hpp):
// the lines from there on are shown empty.
#pragma once

#include "filter/keys/casefold.hpp"
#include "filter/removed/line_index.hpp"
#include "filter/removed/saved_list.hpp"

#include <QAbstractTableModel>
#include <QDeadlineTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTimer;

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
    ~RemovedLinesModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Keeps the rows whose text holds text, upper and lower case alike; an
    // empty text shows all rows again. The search goes on from the event
    // loop in slices of a few milliseconds: the rows found come into the
    // table as it goes, and a new text ends it and starts over.
    void SetSearch(const QString& text);
    // True while a search has not yet gone through all the lines.
    bool Searching() const { return search_ != nullptr; }
    // True while a search text keeps only some rows, found or still sought.
    bool Filtering() const { return searching_; }
    const QString& SearchText() const { return text_; }
    // Runs what is left of the search at once.
    void FinishSearch();
    // Called after every slice of a search that has found more and when it
    // has ended, from the event loop.
    void OnSearchStep(std::function<void()> notify) { onStep_ = std::move(notify); }

    // The removed line shown in row, and the number of the kept line it
    // duplicates (0 for an empty line and for one found in an other list).
    const RemovedAt& LineAt(int row) const;
    uint64_t KeptLineOf(int row) const;
    // For a line whose key stands in an other list: "in sperrliste.csv,
    // Zeile 17", that list's file name and the line there; empty otherwise.
    QString FoundIn(int row) const;
    // True when row's line is empty in the list: the table shows it as
    // "(leere Zeile)" in grey; saving, searching and TextOf take it as it is.
    bool EmptyLineAt(int row) const;
    // Line number's text (1-based), decoded as the run compared it.
    QString TextOf(uint64_t number) const;

    // True once a read found the backup cut short; from then on the lines
    // from FirstLostLine() on are lost, and notify (see OnBackupCut) has
    // been called or is about to be, from the event loop.
    bool BackupCut() const;
    uint64_t FirstLostLine() const { return firstLost_; }
    bool Lost(uint64_t number) const { return number >= firstLost_; }
    void OnBackupCut(std::function<void()> notify) { onCut_ = std::move(notify); }

    const RemovedLines& removed() const { return *removed_; }
    const FilteredSource& source() const { return *source_; }

private:
    // How the run read line: as the list, or, in a list that is not UTF-8
    // throughout, by the line's own bytes (LineCaseMapping).
    CaseMapping MappingOf(std::string_view line) const
    {
        return perLine_ ? LineCaseMapping(line) : CaseMapping::Utf8;
    }
    QString Decode(std::string_view bytes) const;
    static std::optional<std::string> Encode(const QString& text, CaseMapping mapping);
    // Notes a cut the guard saw, or one that read shows (a NUL byte, which
    // no mapped list holds: bytes past the new end of the file's last page).
    void Check(std::string_view read = {}) const;
    // One slice of the search, until deadline: tells the views what it found.
    void SearchOn(QDeadlineTimer deadline);
    // Walks the list until deadline; true when the search has gone through.
    bool Walk(QDeadlineTimer deadline);

    std::shared_ptr<const RemovedLines> removed_;
    std::unique_ptr<FilteredSource> source_;
    LineIndex lines_;
    bool perLine_ = false; // 8-bit text that is not UTF-8 throughout
    bool searching_ = false;
    QString text_;               // searched for
    std::vector<uint32_t> rows_; // while searching: the matching entries of removed_
    size_t shown_ = 0;           // how many of them the views know of
    struct Search;
    std::unique_ptr<Search> search_; // the search under way
    QTimer* slices_ = nullptr;
    std::function<void()> onStep_;
    bool mapped_ = true; // content is the mapping (not a UTF-16 list's UTF-8 copy)
    std::function<void()> onCut_;
    // Once the backup is found cut short: where its lost part starts, and the
    // line holding that place.
    mutable size_t intact_ = SIZE_MAX;
    mutable uint64_t firstLost_ = UINT64_MAX;
};

} // namespace lk::gui
