/*
 * Qt versions of the program's message boxes and open dialog, plus the path conversions between Qt
 * strings and the core's byte paths. Each box is built on the stack, titled with kProgramTitle and
 * run modally with exec. Its answer is read from the standard button exec returns, or from which
 * added button was clicked. The open dialog is sized by FitFileDialog before it runs, and its
 * parent window is raised first.
 */
#include "app/dialogs.hpp"

#include "app/core/texts.hpp"

#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeView>

namespace lk::gui {

// Uses QFile's file-name decoding, which PathFromQString reverses with encodeName.
QString PathToQString(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

std::string PathFromQString(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

void QtMessageBoxes::Show(QWidget* parent, const QString& text, MessageIcon icon)
{
    // Any icon other than Critical shows as Information.
    QMessageBox box(icon == MessageIcon::Critical ? QMessageBox::Critical
                                                  : QMessageBox::Information,
                    QString::fromUtf8(kProgramTitle.data(), kProgramTitle.size()), text,
                    QMessageBox::Ok, parent);
    box.exec();
}

namespace {

bool AskQuestion(QWidget* parent, const QString& text, QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(QMessageBox::Question,
                    QString::fromUtf8(kProgramTitle.data(), kProgramTitle.size()), text,
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(defaultButton);
    // Only a click on Yes gives true; No, or a box closed any other way, gives false.
    return box.exec() == QMessageBox::Yes;
}

} // namespace

bool QtMessageBoxes::AskYesNo(QWidget* parent, const QString& text)
{
    return AskQuestion(parent, text, QMessageBox::Yes);
}

bool QtMessageBoxes::AskYesNoDefaultNo(QWidget* parent, const QString& text)
{
    return AskQuestion(parent, text, QMessageBox::No);
}

void FitFileDialog(QFileDialog& dialog)
{
    // Qt's own size leaves the size and date columns cut ("20....KiB").
    dialog.resize(dialog.sizeHint().expandedTo(kFileDialogSize));
    // The tree view is found only in Qt's own dialog; a native dialog has none and keeps its own
    // columns. The name column takes the spare width, so the last section must not stretch as
    // well, and the other columns fit their contents.
    if (auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = details->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column) {
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
        }
    }
}

bool QtMessageBoxes::ShowOffering(QWidget* parent, const QString& text, MessageIcon icon,
                                  const QString& offer)
{
    QMessageBox box(icon == MessageIcon::Critical ? QMessageBox::Critical
                                                  : QMessageBox::Information,
                    QString::fromUtf8(kProgramTitle.data(), kProgramTitle.size()), text,
                    QMessageBox::Ok, parent);
    QPushButton* more = box.addButton(offer, QMessageBox::ActionRole);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
    // True only when the offer was clicked; OK, or any other way of closing the box, gives false.
    return box.clickedButton() == more;
}

std::optional<int> QtMessageBoxes::ShowOffers(QWidget* parent, const QString& text,
                                              MessageIcon icon, const QStringList& offers)
{
    QMessageBox box(icon == MessageIcon::Critical ? QMessageBox::Critical
                                                  : QMessageBox::Information,
                    QString::fromUtf8(kProgramTitle.data(), kProgramTitle.size()), text,
                    QMessageBox::Ok, parent);
    // buttons runs parallel to offers, so a button's position is its offer's index. With offers
    // "&A" and "&B", clicking B gives 1; OK is not in the list, gives -1 and so nothing.
    QList<QAbstractButton*> buttons;
    for (const QString& offer : offers) {
        buttons << box.addButton(offer, QMessageBox::ActionRole);
    }
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
    const qsizetype chosen = buttons.indexOf(box.clickedButton());
    return chosen < 0 ? std::nullopt : std::optional<int>(static_cast<int>(chosen));
}

std::optional<int> QtMessageBoxes::Choose(QWidget* parent, const QString& text,
                                          const QStringList& answers)
{
    QMessageBox box(QMessageBox::Question,
                    QString::fromUtf8(kProgramTitle.data(), kProgramTitle.size()), text,
                    QMessageBox::NoButton, parent);
    QList<QAbstractButton*> buttons;
    for (const QString& answer : answers) {
        buttons << box.addButton(answer, QMessageBox::AcceptRole);
    }
    QPushButton* cancel = box.addButton(QStringLiteral("&Abbrechen"), QMessageBox::RejectRole);
    if (!buttons.isEmpty()) {
        box.setDefaultButton(static_cast<QPushButton*>(buttons.first()));
    }
    box.setEscapeButton(cancel);
    box.exec();
    // The cancel button is not in buttons, so Esc or "&Abbrechen" gives nothing. With no answers,
    // only "&Abbrechen" is shown.
    const qsizetype chosen = buttons.indexOf(box.clickedButton());
    return chosen < 0 ? std::nullopt : std::optional<int>(static_cast<int>(chosen));
}

std::optional<std::string> QtOpenFileDialog::Ask(const OpenFileRequest& request)
{
    QFileDialog dialog(parent_, QString::fromStdString(request.title));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // AnyFile also takes a name typed for a file that does not exist yet.
    dialog.setFileMode(request.fileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setNameFilter(QString::fromStdString(request.filter));
    FitFileDialog(dialog);
    if (request.initialFolder) {
        dialog.setDirectory(PathToQString(*request.initialFolder));
    }
    if (!request.fileName.empty()) {
        // A full path also opens the dialog in that file's folder.
        dialog.selectFile(PathToQString(request.fileName));
    }
    // The dialog stands over its window, which comes to the front first: a
    // window manager may stack the dialog just above it, and another window
    // of the program (the information window) would then hide the dialog.
    if (parent_ != nullptr) {
        parent_->window()->raise();
    }
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    // Only the first selected file is returned; an accepted dialog with nothing selected counts as
    // cancelled.
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) {
        return std::nullopt;
    }
    return PathFromQString(files.first());
}

} // namespace lk::gui
