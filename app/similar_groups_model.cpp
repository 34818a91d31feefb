/*
 * Builds the tree that SimilarGroupsModel shows from the search's groups: one top-level row per
 * group with a caption, and under it one row per line with a checkable number, the decoded line
 * and the method's name. A checked line row means the line is to be removed. chosen_ holds the
 * count of checked rows: it is set during construction and then recounted on every itemChanged.
 * ChosenLines collects the numbers stored under kLineRole.
 */
#include "app/similar_groups_model.hpp"

#include "app/line_tooltip.hpp"

#include "filter/removed/line_index.hpp"

#include <QStringDecoder>

#include <algorithm>

namespace lk::gui {
namespace {

// Role under which each line's number item keeps its line number as a qulonglong, so ChosenLines
// reads it back without parsing the shown text.
constexpr int kLineRole = Qt::UserRole + 1;

// A line as it reads: UTF-8 where it is, else each byte as Latin-1, so that
// a list of another encoding still shows its letters and never fails.
QString Decode(std::string_view bytes, bool listIsUtf8)
{
    const auto size = static_cast<qsizetype>(bytes.size());
    // A list not known to be UTF-8 is still tried as UTF-8 first, statelessly so that no partial
    // sequence carries over; any error sends the whole line to Latin-1, which maps every byte to a
    // character.
    if (!listIsUtf8) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8.decode(QByteArrayView(bytes.data(), size));
        if (!utf8.hasError()) {
            return text;
        }
        return QString::fromLatin1(bytes.data(), size);
    }
    return QString::fromUtf8(bytes.data(), size);
}

} // namespace

QString SimilarGroupsModel::MethodName(SimilarMethod method)
{
    switch (method) {
    case SimilarMethod::Words:
        return QStringLiteral("Wörter");
    case SimilarMethod::Sound:
        return QStringLiteral("Klang");
    case SimilarMethod::Typo:
        return QStringLiteral("Tippfehler");
    }
    // Reached only for a value outside the three cases, and the method column then stays empty.
    return {};
}

SimilarGroupsModel::SimilarGroupsModel(const std::vector<SimilarGroup>& groups,
                                       const ListText& text, bool listIsUtf8, QObject* parent)
    : QStandardItemModel(parent)
{
    setHorizontalHeaderLabels(
        {QStringLiteral("Zeile"), QStringLiteral("Inhalt"), QStringLiteral("Methode")});
    const LineIndex index(text.content, text.layout.lineEnd);
    int number = 0;
    for (const SimilarGroup& group : groups) {
        ++number;
        QString caption =
            QStringLiteral("Gruppe %1: %2 Zeilen").arg(number).arg(group.lines.size());
        if (group.tooGeneral) {
            caption += QStringLiteral(" – wahrscheinlich zu allgemein");
        }
        auto* head = new QStandardItem(caption);
        head->setEditable(false);
        bool first = true;
        for (const SimilarLine& line : group.lines) {
            auto* numberItem = new QStandardItem(QString::number(line.line));
            numberItem->setEditable(false);
            numberItem->setCheckable(true);
            numberItem->setData(QVariant::fromValue<qulonglong>(line.line), kLineRole);
            // The first line of a group stays, the others go, until the
            // person decides otherwise.
            numberItem->setCheckState(first ? Qt::Unchecked : Qt::Checked);
            // Counted here because the items are not yet in the model, and the itemChanged
            // connection is only made after the loop. A group of three lines adds 2.
            chosen_ += first ? 0 : 1;
            first = false;
            auto* content = new QStandardItem(Decode(index.Line(line.line), listIsUtf8));
            content->setEditable(false);
            content->setToolTip(LineToolTip(content->text()));
            auto* method = new QStandardItem(MethodName(line.method));
            method->setEditable(false);
            head->appendRow({numberItem, content, method});
        }
        auto* headContent = new QStandardItem();
        headContent->setEditable(false);
        auto* headMethod = new QStandardItem();
        headMethod->setEditable(false);
        appendRow({head, headContent, headMethod});
    }
    // Any change to a checkable item recounts all line rows from scratch. Changes to items that
    // are not checkable leave chosen_ as it is.
    connect(this, &QStandardItemModel::itemChanged, this, [this](QStandardItem* item) {
        if (item->isCheckable()) {
            int count = 0;
            for (int g = 0; g < rowCount(); ++g) {
                const QStandardItem* head = this->item(g);
                for (int r = 0; r < head->rowCount(); ++r) {
                    count += head->child(r)->checkState() == Qt::Checked ? 1 : 0;
                }
            }
            chosen_ = count;
        }
    });
}

std::vector<uint64_t> SimilarGroupsModel::ChosenLines() const
{
    std::vector<uint64_t> lines;
    for (int g = 0; g < rowCount(); ++g) {
        const QStandardItem* head = item(g);
        for (int r = 0; r < head->rowCount(); ++r) {
            const QStandardItem* line = head->child(r);
            if (line->checkState() == Qt::Checked) {
                lines.push_back(line->data(kLineRole).toULongLong());
            }
        }
    }
    // Groups are ordered by their first lines, not every line in them.
    std::sort(lines.begin(), lines.end());
    // Drops a number that is checked in more than one row, so each line is listed once.
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    return lines;
}

} // namespace lk::gui
