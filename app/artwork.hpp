// The program's pictures and icons, drawn as SVG and rendered at the sizes
// the window needs.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace lk::gui {

// Resource paths of the artwork.
inline const QString kProgramIconSvg = QStringLiteral(":/listenkamm/program.svg");
inline const QString kInfoSvg = QStringLiteral(":/listenkamm/info.svg");
inline const QString kHelpSvg = QStringLiteral(":/listenkamm/help.svg");
inline const QString kEndSvg = QStringLiteral(":/listenkamm/end.svg");
inline const QString kListPhotoSvg = QStringLiteral(":/listenkamm/list_photo.svg");
inline const QString kPartnerBannerSvg = QStringLiteral(":/listenkamm/partner_banner.svg");

// Makes the resources of the main window available; call once before use
// (they live in a static library).
void InitMainResources();

// The SVG drawn into a pixmap of size (device-independent pixels) at the given
// device pixel ratio, stretched to fill it.
QPixmap RenderSvg(const QString& resource, QSize size, qreal devicePixelRatio = 1.0);

// An icon with pixmaps of the usual sizes, 16 to 64 pixels.
QIcon SvgIcon(const QString& resource);

// The program icon, also the icon of every window.
QIcon ProgramIcon();

} // namespace lk::gui
