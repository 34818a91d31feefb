#include "qt_desktop.hpp"

#include "about/open_failure.hpp"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

namespace lk::about {

QtDesktop::QtDesktop()
{
    SetUrlOpener({});
}

void QtDesktop::SetUrlOpener(UrlOpener opener)
{
    opener_ = opener ? std::move(opener) : UrlOpener(&QDesktopServices::openUrl);
}

void QtDesktop::Open(const std::string& url)
{
    // Qt hands the address to the desktop's opener (xdg-open or the portal);
    // no shell is involved.
    const QUrl address = ToQUrl(url);
    if (!opener_(address)) {
        ShowOpenFailure(QApplication::activeWindow(), address);
    }
}

void QtDesktop::ShowInformation(const std::string& text)
{
    QMessageBox::information(QApplication::activeWindow(), QStringLiteral("Listenkamm"),
                             QString::fromStdString(text));
}

QtDesktop& SystemDesktop()
{
    static QtDesktop desktop;
    return desktop;
}

QUrl ToQUrl(const std::string& url)
{
    return QUrl::fromEncoded(QByteArray::fromStdString(url), QUrl::TolerantMode);
}

} // namespace lk::about
