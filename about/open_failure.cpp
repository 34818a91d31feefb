/*
 * Makes and shows the message for an address that could not be opened. OpenFailureText picks its
 * wording by whether the URL is a local file, and ShowOpenFailure puts that text in a modal
 * critical box.
 */
#include "about/open_failure.hpp"

#include <QMessageBox>
#include <QUrl>

namespace lk::about {

QString OpenFailureText(const QUrl& url)
{
    // A local file is shown by its filesystem path rather than as a file URL.
    if (url.isLocalFile()) {
        return QStringLiteral("Die Datei konnte nicht geöffnet werden: Kein Programm hat sie "
                              "übernommen (ist ein Web-Browser eingerichtet?).\n\nSie liegt "
                              "hier:\n\n") +
               url.toLocalFile();
    }
    return QStringLiteral("Die Adresse konnte nicht geöffnet werden: Kein Programm hat sie "
                          "übernommen (ist ein Web-Browser oder E-Mail-Programm "
                          "eingerichtet?).\n\nSie können sie hier kopieren:\n\n") +
           url.toString();
}

void ShowOpenFailure(QWidget* parent, const QUrl& url)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Listenkamm"), OpenFailureText(url),
                    QMessageBox::Ok, parent);
    // Plain text keeps characters such as "<" or "&" in an address literal, and the selection
    // flags let the user copy it; exec blocks until OK.
    box.setTextFormat(Qt::PlainText);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box.exec();
}

} // namespace lk::about
