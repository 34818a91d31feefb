/*
 * Reads drag data for the main window: any URLs count as addresses. A path comes back only when
 * there is exactly one local file and it is no folder.
 */
#include "app/list_drop.hpp"

#include "app/dialogs.hpp"

#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace lk::gui {

bool CarriesAddresses(const QMimeData& data)
{
    return data.hasUrls();
}

std::optional<std::string> DroppedListPath(const QMimeData& data)
{
    const QList<QUrl> urls = data.urls();
    if (urls.size() != 1 || !urls.front().isLocalFile()) {
        return std::nullopt;
    }
    const QString path = urls.front().toLocalFile();
    if (QFileInfo(path).isDir()) {
        return std::nullopt;
    }
    return PathFromQString(path);
}

} // namespace lk::gui
