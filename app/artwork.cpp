/*
 * Registers the main resources and renders SVG resources into pixmaps and multi-size icons;
 * ProgramIcon builds its icon once and hands out that same one afterwards.
 */
#include "app/artwork.hpp"

#include <QPainter>
#include <QSvgRenderer>
#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside of any namespace.
static void InitMainQrc()
{
    Q_INIT_RESOURCE(main);
}

namespace lk::gui {

void InitMainResources()
{
    InitMainQrc();
}

QPixmap RenderSvg(const QString& resource, QSize size, qreal devicePixelRatio)
{
    // The size is in device pixels, e.g. 32 x 32 at ratio 2 gives 64 x 64; setDevicePixelRatio
    // below makes it count as 32 x 32 again.
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(resource);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The target is the whole pixmap, so the SVG is stretched and its aspect is not kept.
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixmap.size())));
    painter.end();
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QIcon SvgIcon(const QString& resource)
{
    QIcon icon;
    for (const int side : {16, 24, 32, 48, 64}) {
        icon.addPixmap(RenderSvg(resource, QSize(side, side)));
    }
    return icon;
}

QIcon ProgramIcon()
{
    // Built on the first call; the resources must be initialised before that.
    static const QIcon icon = SvgIcon(kProgramIconSvg);
    return icon;
}

} // namespace lk::gui
