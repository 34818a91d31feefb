#include "app/removed_lines_model.hpp"

#include <QGuiApplication>
#include <QPalette>

#include <cstring>
#include <system_error>
#include <thread>

namespace lk::gui {
namespace {

// Windows-1252 at 0x80..0x9F, where it differs from Latin-1; 0 where it has
// no character (the byte is shown as U+FFFD).
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

} // namespace

RemovedLinesModel::RemovedLinesModel(std::shared_ptr<const RemovedLines> removed,
                                     std::unique_ptr<FilteredSource> source, QObject* parent)
    : QAbstractTableModel(parent), removed_(std::move(removed)), source_(std::move(source))
{
    // A UTF-16 list, walked as UTF-8, is read as its text. 8-bit text (with
    // a UTF-8 mark or without) is UTF-8 as a whole only when all of it is,
    // else the run compared each line by its own bytes, and so it is shown.
    // That check and the line index each take a pass over the list: on two
    // threads.
    const std::string_view content = source_->text.content;
    bool unicode = IsUtf16(source_->text.encoding);
    std::thread check;
    if (!unicode) {
        try {
            check = std::thread([&] { unicode = IsValidUtf8(content); });
        } catch (const std::system_error&) {
            unicode = IsValidUtf8(content);
        }
    }
    lines_ = LineIndex(content, removed_->lineEnd());
    if (check.joinable()) {
        check.join();
    }
    perLine_ = !unicode;
    mapped_ = !IsUtf16(source_->text.encoding);
    Check();
}

void RemovedLinesModel::Check(std::string_view read) const
{
    if (intact_ != SIZE_MAX || !mapped_ ||
        (!source_->file.cut() && std::memchr(read.data(), '\0', read.size()) == nullptr)) {
        return;
    }
    // Everything from the first NUL byte on is lost: a pass over the
    // mapping, once, which turns what is left of the lost part into zeros.
    const std::string_view content = lines_.content();
    const void* nul = std::memchr(content.data(), '\0', content.size());
    intact_ = nul == nullptr ? content.size()
                             : static_cast<size_t>(static_cast<const char*>(nul) - content.data());
    firstLost_ = intact_ < content.size() ? lines_.NumberAt(intact_) : lines_.lineCount() + 1;
    // Found while a row is painted: the rows shown already are told from the
    // event loop.
    auto* self = const_cast<RemovedLinesModel*>(this);
    QMetaObject::invokeMethod(
        self,
        [self] {
            if (self->rowCount() > 0) {
                emit self->dataChanged(self->index(0, 0),
                                       self->index(self->rowCount() - 1, ColumnCount - 1));
            }
            if (self->onCut_) {
                self->onCut_();
            }
        },
        Qt::QueuedConnection);
}

bool RemovedLinesModel::BackupCut() const
{
    Check();
    return intact_ != SIZE_MAX;
}

int RemovedLinesModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid()) {
        return 0;
    }
    const size_t rows = searching_ ? rows_.size() : removed_->size();
    return static_cast<int>(std::min<size_t>(rows, INT32_MAX));
}

int RemovedLinesModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

const RemovedAt& RemovedLinesModel::LineAt(int row) const
{
    const auto r = static_cast<size_t>(row);
    return (*removed_)[searching_ ? rows_[r] : r];
}

uint64_t RemovedLinesModel::KeptLineOf(int row) const
{
    const RemovedAt& line = LineAt(row);
    if (line.keptAt == RemovedLines::kEmpty) {
        return 0;
    }
    // A kept line in the lost part of a cut backup has no number to tell.
    Check();
    if (line.keptAt >= intact_) {
        return 0;
    }
    const uint64_t kept = lines_.NumberAt(line.keptAt);
    Check();
    return line.keptAt >= intact_ ? 0 : kept;
}

bool RemovedLinesModel::EmptyLineAt(int row) const
{
    // A line lost from a cut backup is blank, not empty.
    const uint64_t number = LineAt(row).line;
    return TextOf(number).isEmpty() && !Lost(number);
}

QVariant RemovedLinesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    if (role == Qt::TextAlignmentRole && index.column() != TextColumn) {
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    }
    if (role == Qt::ForegroundRole && index.column() == TextColumn) {
        // Greyed like a placeholder: "(leere Zeile)" is no text of the list.
        return EmptyLineAt(index.row())
                   ? QVariant(QGuiApplication::palette().brush(QPalette::PlaceholderText))
                   : QVariant();
    }
    if (role != Qt::DisplayRole) {
        return {};
    }
    const RemovedAt& line = LineAt(index.row());
    switch (index.column()) {
    case LineColumn:
        return QVariant::fromValue<qulonglong>(line.line);
    case TextColumn:
        return EmptyLineAt(index.row()) ? QStringLiteral("(leere Zeile)") : TextOf(line.line);
    case KeptLineColumn: {
        // An empty line duplicates nothing; a kept line in the lost part of a
        // cut backup has no number.
        const uint64_t kept = KeptLineOf(index.row());
        return kept == 0 ? QVariant(QString()) : QVariant::fromValue<qulonglong>(kept);
    }
    default:
        return {};
    }
}

QVariant RemovedLinesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole) {
        return {};
    }
    if (orientation == Qt::Vertical) {
        return {};
    }
    switch (section) {
    case LineColumn:
        return QStringLiteral("Zeile");
    case TextColumn:
        return QStringLiteral("Inhalt");
    case KeptLineColumn:
        return QStringLiteral("Doublette von Zeile");
    default:
        return {};
    }
}

QString RemovedLinesModel::TextOf(uint64_t number) const
{
    Check();
    if (Lost(number)) {
        return {};
    }
    const std::string_view bytes = lines_.Line(number);
    Check(bytes);
    return Lost(number) ? QString() : Decode(bytes);
}

QString RemovedLinesModel::Decode(std::string_view bytes) const
{
    const auto size = static_cast<qsizetype>(bytes.size());
    if (MappingOf(bytes) == CaseMapping::Utf8) {
        return QString::fromUtf8(bytes.data(), size);
    }
    QString text(size, Qt::Uninitialized);
    QChar* out = text.data();
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 && byte < 0xA0) {
            const char16_t mapped = kWindows1252High[byte - 0x80];
            *out++ = QChar(mapped != 0 ? mapped : char16_t{0xFFFD});
        } else {
            *out++ = QChar(static_cast<char16_t>(byte));
        }
    }
    return text;
}

std::optional<std::string> RemovedLinesModel::Encode(const QString& text, CaseMapping mapping)
{
    if (mapping == CaseMapping::Utf8) {
        return text.toStdString();
    }
    std::string bytes;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            bytes += static_cast<char>(u);
            continue;
        }
        const char16_t* found =
            std::find(std::begin(kWindows1252High), std::end(kWindows1252High), u);
        if (u == 0 || found == std::end(kWindows1252High)) {
            return std::nullopt; // no byte of the list can show it
        }
        bytes += static_cast<char>(0x80 + (found - std::begin(kWindows1252High)));
    }
    return bytes;
}

void RemovedLinesModel::SetSearch(const QString& text)
{
    beginResetModel();
    rows_.clear();
    searching_ = !text.isEmpty();
    if (searching_) {
        // The search text as a line of either kind holds it; a line of a
        // list that is UTF-8 throughout is always UTF-8.
        std::string needles[2]; // by CaseMapping
        for (const CaseMapping mapping : {CaseMapping::Utf8, CaseMapping::Windows1252}) {
            const std::optional<std::string> bytes = Encode(text, mapping);
            if (bytes && (perLine_ || mapping == CaseMapping::Utf8)) {
                FoldCase(*bytes, mapping, needles[static_cast<int>(mapping)]);
            }
        }
        // One pass over the list in file order, from removed line to removed
        // line.
        const std::string_view content = lines_.content();
        const LineEnd lineEnd = lines_.lineEnd();
        const size_t endLength = lineEnd == LineEnd::CrLf ? 2 : 1;
        std::string folded;
        uint64_t line = 1;
        size_t start = content.empty() ? std::string_view::npos : 0;
        const bool anyNeedle = !needles[0].empty() || !needles[1].empty();
        for (size_t i = 0; i < removed_->size() && anyNeedle; ++i) {
            const uint64_t wanted = (*removed_)[i].line;
            for (; line < wanted && start != std::string_view::npos; ++line) {
                start = NextLineStart(content, start, lineEnd);
            }
            if (start == std::string_view::npos) {
                break;
            }
            const size_t next = NextLineStart(content, start, lineEnd);
            const std::string_view bytes = next == std::string_view::npos
                                               ? content.substr(start)
                                               : content.substr(start, next - start - endLength);
            Check(bytes);
            const CaseMapping mapping = MappingOf(bytes);
            const std::string& needle = needles[static_cast<int>(mapping)];
            FoldCase(bytes, mapping, folded);
            if (!needle.empty() && folded.find(needle) != std::string::npos) {
                rows_.push_back(static_cast<uint32_t>(i));
            }
            start = next;
            ++line;
        }
        if (BackupCut()) {
            // Only what is left of the backup may match.
            std::erase_if(rows_, [this](uint32_t i) { return Lost((*removed_)[i].line); });
        }
    }
    endResetModel();
}

} // namespace lk::gui
