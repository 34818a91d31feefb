// The message shown when no program on the desktop took an address over (no
// browser, no mail program, xdg-open failing), so that the user is not left
// wondering why nothing opened.
#pragma once

#include <QString>

class QUrl;
class QWidget;

namespace lk::about {

// The message: says what failed and ends with the address, or for a local
// file (the help page) with its path, on a line of its own.
QString OpenFailureText(const QUrl& url);

// A modal message with the critical icon, titled "Listenkamm", whose text can
// be selected and copied, over parent.
void ShowOpenFailure(QWidget* parent, const QUrl& url);

} // namespace lk::about
