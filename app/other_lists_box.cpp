/*
 * A drop-only list widget that keeps paths as item text. Drags are accepted only when LocalFiles
 * finds at least one local file that is no folder. Each dropped file goes through AddPath, which
 * skips text already present and selects the new row. Paths turns the texts back into std::string.
 */
#include "app/other_lists_box.hpp"

#include "app/dialogs.hpp"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace lk::gui {
namespace {

// The local files a drag carries; folders and other addresses are left out.
QStringList LocalFiles(const QMimeData* data)
{
    QStringList files;
    // Null mime data gives an empty list, so the drag events ignore it.
    if (data == nullptr) {
        return files;
    }
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile() && !QFileInfo(url.toLocalFile()).isDir()) {
            files << url.toLocalFile();
        }
    }
    return files;
}

} // namespace

OtherListsBox::OtherListsBox(QWidget* parent) : QListWidget(parent)
{
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
}

std::vector<std::string> OtherListsBox::Paths() const
{
    std::vector<std::string> paths;
    for (int row = 0; row < count(); ++row) {
        paths.push_back(PathFromQString(item(row)->text()));
    }
    return paths;
}

void OtherListsBox::AddPath(const std::string& path)
{
    const QString text = PathToQString(path);
    if (findItems(text, Qt::MatchExactly).isEmpty()) {
        addItem(text);
        // Only a newly added path moves the selection; a duplicate leaves it where it was.
        setCurrentRow(count() - 1);
    }
}

void OtherListsBox::dragEnterEvent(QDragEnterEvent* event)
{
    if (LocalFiles(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void OtherListsBox::dragMoveEvent(QDragMoveEvent* event)
{
    // The same test as on entering, so acceptance holds for each position while the drag moves
    // over the box.
    if (LocalFiles(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void OtherListsBox::dropEvent(QDropEvent* event)
{
    const QStringList files = LocalFiles(event->mimeData());
    if (files.isEmpty()) {
        event->ignore();
        return;
    }
    // A drop that mixes files and folders adds only the files, since LocalFiles left the folders
    // out.
    for (const QString& file : files) {
        AddPath(PathFromQString(file));
    }
    event->acceptProposedAction();
}

} // namespace lk::gui
