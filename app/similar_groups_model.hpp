// The groups of similar entries as a tree for the window that shows them:
// a row per group, under it a row per line with its number, its content and
// what linked it, and a check box that says the line goes.
#pragma once

#include "filter/similar/similar_groups.hpp"
#include "filter/walk/list_text.hpp"

#include <QStandardItemModel>

#include <cstdint>
#include <vector>

namespace lk::gui {

class SimilarGroupsModel final : public QStandardItemModel
{
public:
    enum Column
    {
        kLineColumn,    // the check box and the line's number
        kContentColumn, // the line as it reads
        kMethodColumn,  // "Wörter", "Klang", "Tippfehler"
    };

    // text: the list as it was searched; listIsUtf8 says how its lines read.
    SimilarGroupsModel(const std::vector<SimilarGroup>& groups, const ListText& text,
                       bool listIsUtf8, QObject* parent = nullptr);

    // The lines checked to go, ascending.
    std::vector<uint64_t> ChosenLines() const;
    int ChosenCount() const { return chosen_; }

    // The name of the method in the window.
    static QString MethodName(SimilarMethod method);

private:
    int chosen_ = 0;
};

} // namespace lk::gui
