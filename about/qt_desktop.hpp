// The desktop as Qt provides it: QDesktopServices for addresses, QMessageBox
// for messages.
#pragma once

#include "kobaltsammlung/desktop.hpp"

#include <QString>

class QUrl;

namespace lk::about {

class QtDesktop : public Desktop
{
public:
    void Open(const std::string& url, int16_t showMode) override;
    void ShowInformation(const std::string& text) override;
};

// The desktop of the running program. It lives as long as the program.
Desktop& SystemDesktop();

// The URL Qt gets for an address text from DesktopAddress(). Spaces and other
// characters a URL cannot hold (as in a mail link's subject) are
// percent-encoded here, at the last step.
QUrl ToQUrl(const std::string& url);

// A program text for a Qt widget: CR line breaks become '\n'.
QString ToDisplayText(const std::string& text);

} // namespace lk::about
