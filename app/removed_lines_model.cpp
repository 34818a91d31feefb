#include "app/removed_lines_model.hpp"

#include "app/line_tooltip.hpp"

#include "kobaltsammlung/paths.hpp"

#include <QGuiApplication>
#include <QPalette>
#include <QTimer>

#include <algorithm>
#include <chrono>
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

// How long one slice of a search may take: well under a frame, so typing
// and painting go on while it runs.
constexpr auto kSlice = std::chrono::milliseconds(5);

} // namespace

// Where a search stands between two slices: the next removed line to look
// at, and the line of the list at start.
struct RemovedLinesModel::Search
{
    std::string needles[2]; // by CaseMapping; empty for a mapping that cannot hold the text
    std::string folded;     // the line at hand, case folded
    size_t next = 0;
    uint64_t line = 1;
    size_t start = 0;
};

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
    // The search goes on from the event loop rather than on a thread of its
    // own: it reads the mapped backup through Check(), which notes a cut and
    // tells the views, and a model may change its rows on its own thread
    // only. Slices of a few milliseconds keep the window as quick to answer
    // as a thread would, without a lock around the rows, and a new search
    // text simply drops the old state.
    slices_ = new QTimer(this);
    slices_->setInterval(0);
    connect(slices_, &QTimer::timeout, this, [this] { SearchOn(QDeadlineTimer(kSlice)); });
}

RemovedLinesModel::~RemovedLinesModel() = default;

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
    const size_t rows = searching_ ? shown_ : removed_->size();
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
    if (line.keptAt == RemovedLines::kEmpty || RemovedLines::IsFound(line.keptAt)) {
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

QString RemovedLinesModel::FoundIn(int row) const
{
    const uint64_t keptAt = LineAt(row).keptAt;
    if (!RemovedLines::IsFound(keptAt)) {
        return {};
    }
    const std::vector<std::string>& names = removed_->otherLists();
    const uint32_t list = RemovedLines::FoundList(keptAt);
    if (list >= names.size()) {
        return QStringLiteral("in , Zeile %1").arg(RemovedLines::FoundLine(keptAt));
    }
    // The file's name; the whole path where two lists have the same name.
    const std::string_view name = BaseName(names[list]);
    const bool shared = std::count_if(names.begin(), names.end(), [name](const std::string& other) {
                            return BaseName(other) == name;
                        }) > 1;
    return QStringLiteral("in %1, Zeile %2")
        .arg(QString::fromStdString(shared ? names[list] : std::string(name)))
        .arg(RemovedLines::FoundLine(keptAt));
}

bool RemovedLinesModel::EmptyLineAt(int row) const
{
    // A line lost from a cut backup is blank, not empty; a line of blanks
    // alone reads as empty as an empty one.
    const uint64_t number = LineAt(row).line;
    return TextOf(number).trimmed().isEmpty() && !Lost(number);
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
    if (role == Qt::ToolTipRole && index.column() == TextColumn) {
        // A long line is cut off at the column's edge: here it is whole.
        return LineToolTip(TextOf(LineAt(index.row()).line));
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
        // cut backup has no number; a line found in an other list names it.
        if (const QString found = FoundIn(index.row()); !found.isEmpty()) {
            return found;
        }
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
    shown_ = 0;
    search_.reset();
    text_ = text;
    searching_ = !text.isEmpty();
    if (searching_) {
        // The search text as a line of either kind holds it; a line of a
        // list that is UTF-8 throughout is always UTF-8.
        auto search = std::make_unique<Search>();
        for (const CaseMapping mapping : {CaseMapping::Utf8, CaseMapping::Windows1252}) {
            const std::optional<std::string> bytes = Encode(text, mapping);
            if (bytes && (perLine_ || mapping == CaseMapping::Utf8)) {
                FoldCase(*bytes, mapping, search->needles[static_cast<int>(mapping)]);
            }
        }
        search->start = lines_.content().empty() ? std::string_view::npos : 0;
        if (!search->needles[0].empty() || !search->needles[1].empty()) {
            search_ = std::move(search);
        }
    }
    endResetModel();
    if (search_) {
        slices_->start();
    } else {
        slices_->stop();
        if (onStep_) {
            onStep_();
        }
    }
}

void RemovedLinesModel::FinishSearch()
{
    if (search_) {
        SearchOn(QDeadlineTimer(QDeadlineTimer::Forever));
    }
}

void RemovedLinesModel::SearchOn(QDeadlineTimer deadline)
{
    const bool done = Walk(deadline);
    if (done) {
        search_.reset();
        slices_->stop();
        if (BackupCut()) {
            // Only what is left of the backup may match: the lines found are
            // in file order, the lost ones at their end.
            const auto lost = std::find_if(rows_.begin(), rows_.end(), [this](uint32_t i) {
                return Lost((*removed_)[i].line);
            });
            const auto kept = static_cast<size_t>(lost - rows_.begin());
            if (kept < shown_) {
                beginRemoveRows({}, static_cast<int>(kept), static_cast<int>(shown_ - 1));
                rows_.resize(kept);
                shown_ = kept;
                endRemoveRows();
            }
            rows_.resize(kept);
        }
    }
    const size_t found = std::min<size_t>(rows_.size(), INT32_MAX);
    if (found > shown_) {
        beginInsertRows({}, static_cast<int>(shown_), static_cast<int>(found - 1));
        shown_ = found;
        endInsertRows();
    } else if (!done) {
        return; // nothing new to tell
    }
    if (onStep_) {
        onStep_();
    }
}

bool RemovedLinesModel::Walk(QDeadlineTimer deadline)
{
    // One pass over the list in file order, from removed line to removed
    // line, a line per step; the clock is read every few dozen steps.
    Search& s = *search_;
    const std::string_view content = lines_.content();
    const LineEnd lineEnd = lines_.lineEnd();
    const size_t endLength = lineEnd == LineEnd::CrLf ? 2 : 1;
    for (unsigned step = 1; s.next < removed_->size(); ++step) {
        if (step % 64 == 0 && deadline.hasExpired()) {
            return false;
        }
        if (s.start == std::string_view::npos) {
            return true;
        }
        const uint64_t wanted = (*removed_)[s.next].line;
        if (s.line < wanted) {
            s.start = NextLineStart(content, s.start, lineEnd);
            ++s.line;
            continue;
        }
        const size_t next = NextLineStart(content, s.start, lineEnd);
        const std::string_view bytes = next == std::string_view::npos
                                           ? content.substr(s.start)
                                           : content.substr(s.start, next - s.start - endLength);
        Check(bytes);
        const CaseMapping mapping = MappingOf(bytes);
        const std::string& needle = s.needles[static_cast<int>(mapping)];
        FoldCase(bytes, mapping, s.folded);
        if (!needle.empty() && s.folded.find(needle) != std::string::npos) {
            rows_.push_back(static_cast<uint32_t>(s.next));
        }
        s.start = next;
        ++s.line;
        ++s.next;
    }
    return true;
}

} // namespace lk::gui
