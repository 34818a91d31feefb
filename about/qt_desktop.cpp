#include "qt_desktop.hpp"

#include "about/open_failure.hpp"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPointer>
#include <QUrl>

namespace lk::about {
namespace {

// Shows a message over the active window and gives that window the focus
// back when the message closes. Left to itself the window manager may hand
// it to another window of the program: from the information window to the
// main window it covers, which then took the keys meant for it.
template <class ShowOver> void OverActiveWindow(ShowOver&& show)
{
    const QPointer<QWidget> window = QApplication::activeWindow();
    show(window.data());
    if (window && window->isVisible()) {
        window->activateWindow();
    }
}

} // namespace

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
        OverActiveWindow([&address](QWidget* window) { ShowOpenFailure(window, address); });
    }
}

void QtDesktop::ShowInformation(const std::string& text)
{
    OverActiveWindow([&text](QWidget* window) {
        QMessageBox::information(window, QStringLiteral("Listenkamm"),
                                 QString::fromStdString(text));
    });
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
