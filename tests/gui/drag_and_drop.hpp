// Dragging addresses onto a window under Qt's offscreen platform, for the
// desktop tests.
#pragma once

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QList>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <string>

namespace lk::test {

inline QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

enum class AtTheDrop
{
    SameData,  // the source still hands over its addresses
    NoData,    // the source hands over nothing once the drag has ended
    LeftFirst, // the drag left the window before the drop
};

// Drags the addresses over the window and drops them; true when the window
// took the drag.
inline bool DragAndDrop(QWidget& window, const QList<QUrl>& urls,
                        AtTheDrop atTheDrop = AtTheDrop::SameData)
{
    QMimeData data;
    data.setUrls(urls);
    QMimeData empty;
    const QPoint at(window.width() / 2, window.height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    if (atTheDrop == AtTheDrop::LeftFirst) {
        QDragLeaveEvent leave;
        QApplication::sendEvent(&window, &leave);
    }
    QDropEvent drop(QPointF(at), Qt::CopyAction, atTheDrop == AtTheDrop::NoData ? &empty : &data,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
    QCoreApplication::processEvents(); // the window answers a drop once it is over
    return enter.isAccepted() && drop.isAccepted();
}

} // namespace lk::test
