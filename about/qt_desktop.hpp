// The desktop as Qt provides it: QDesktopServices for addresses, QMessageBox
// for messages.
#pragma once

#include "kobaltsammlung/desktop.hpp"

#include <QString>

#include <functional>

class QUrl;

namespace lk::about {

// Hands an address to the desktop; false when no program took it over.
using UrlOpener = std::function<bool(const QUrl& url)>;

class QtDesktop : public Desktop
{
public:
    QtDesktop();
    // An address that no program takes over is reported to the user with
    // the address, so that it can be copied into a program by hand.
    void Open(const std::string& url) override;
    void ShowInformation(const std::string& text) override;

    // Replaces QDesktopServices::openUrl (tests); an empty one restores it.
    void SetUrlOpener(UrlOpener opener);

private:
    UrlOpener opener_;
};

// The desktop of the running program. It lives as long as the program.
QtDesktop& SystemDesktop();

// The URL Qt gets for an address text from DesktopAddress(). Spaces and other
// characters a URL cannot hold (as in a mail link's subject) are
// percent-encoded here, at the last step.
QUrl ToQUrl(const std::string& url);

} // namespace lk::about
