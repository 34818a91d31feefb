// What the program needs from the desktop: hand an address to the user's
// default application, and show a short information message. The window
// program supplies the real desktop; tests record the calls.
#pragma once

#include <string>

namespace lk {

class Desktop
{
public:
    virtual ~Desktop() = default;

    // Opens a URL ("https://...", "file://...", "mailto:...") with the user's
    // default application and returns without waiting for it. When no
    // application takes it over, the desktop itself tells the user; the
    // caller learns nothing of it. How the application shows the address is
    // its own affair.
    virtual void Open(const std::string& url) = 0;

    // A modal message box with the information icon, an OK button and the
    // program's title.
    virtual void ShowInformation(const std::string& text) = 0;
};

} // namespace lk
