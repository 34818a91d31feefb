#include "app/path_label.hpp"

#include <QFontMetrics>
#include <QPainter>
#include <QStringList>
#include <QStyle>

namespace lk::gui {
namespace {

const QString kEllipsis = QStringLiteral("…");

} // namespace

QString ElidePath(const QString& path, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(path) <= width) {
        return path;
    }
    const QChar slash = QLatin1Char('/');
    const QStringList parts = path.split(slash);
    // parts[0] is empty for an absolute path; the head is its first folder.
    const qsizetype headParts = parts.size() > 0 && parts[0].isEmpty() ? 2 : 1;
    if (parts.size() > headParts + 1) {
        const QString head = parts.mid(0, headParts).join(slash) + slash;
        // Keep as many of the last names as fit; at least one name goes.
        for (qsizetype tail = parts.size() - headParts - 1; tail >= 1; --tail) {
            const QString shortened =
                head + kEllipsis + slash + parts.mid(parts.size() - tail).join(slash);
            if (metrics.horizontalAdvance(shortened) <= width) {
                return shortened;
            }
        }
    }
    if (parts.size() > 1) {
        const QString shortened = kEllipsis + slash + parts.last();
        if (metrics.horizontalAdvance(shortened) <= width) {
            return shortened;
        }
    }
    return metrics.elidedText(parts.last(), Qt::ElideMiddle, width);
}

PathLabel::PathLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText); // a file name is never markup
}

QString PathLabel::ShownText() const
{
    return ElidePath(text(), fontMetrics(), contentsRect().width());
}

void PathLabel::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    drawFrame(&painter);
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    style()->drawItemText(&painter, contentsRect(), static_cast<int>(align), palette(), isEnabled(),
                          ShownText(), foregroundRole());
}

} // namespace lk::gui
