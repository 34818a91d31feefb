// The modal dialogs of the main window, behind small interfaces so that tests
// can answer them.
#pragma once

#include "app/core/file_choice.hpp"
#include "filter/messages.hpp"

#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <string_view>

class QFileDialog;
class QWidget;

namespace lk::gui {

// A program text (UTF-8) for a Qt widget.
inline QString FromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Paths between Qt and the core (the core works on the file system's bytes).
QString PathToQString(const std::string& path);
std::string PathFromQString(const QString& path);

class MessageBoxes
{
public:
    virtual ~MessageBoxes() = default;
    // A modal box with an OK button, titled "Listenkamm".
    virtual void Show(QWidget* parent, const QString& text, MessageIcon icon) = 0;
    // A question: question icon, Yes and No, Yes the default. True for Yes.
    virtual bool AskYesNo(QWidget* parent, const QString& text) = 0;
    // The same with No the default, for a question whose Yes loses what may
    // not be had back: Enter changes nothing. Stand-ins that answer without
    // a box may leave it to AskYesNo.
    virtual bool AskYesNoDefaultNo(QWidget* parent, const QString& text)
    {
        return AskYesNo(parent, text);
    }
    // A box with OK, the default, and beside it a button offering more (its
    // caption with an access key). True when that button was chosen.
    virtual bool ShowOffering(QWidget* parent, const QString& text, MessageIcon icon,
                              const QString& offer)
    {
        (void)offer;
        Show(parent, text, icon);
        return false;
    }
    // The same with several offers (captions with access keys) beside OK:
    // the index of the one chosen, nothing for OK. Stand-ins that answer
    // without a box may offer only the first.
    virtual std::optional<int> ShowOffers(QWidget* parent, const QString& text, MessageIcon icon,
                                          const QStringList& offers)
    {
        if (offers.isEmpty()) {
            Show(parent, text, icon);
            return std::nullopt;
        }
        return ShowOffering(parent, text, icon, offers.first()) ? std::optional<int>(0)
                                                                : std::nullopt;
    }
    // A question with answers of its own (captions with access keys) and
    // "&Abbrechen", which Esc chooses; the first answer is the default. The
    // index of the answer chosen, nothing when cancelled. Stand-ins that
    // answer without a box may take the default.
    virtual std::optional<int> Choose(QWidget* parent, const QString& text,
                                      const QStringList& answers)
    {
        (void)parent;
        (void)text;
        return answers.isEmpty() ? std::nullopt : std::optional<int>(0);
    }
};

class QtMessageBoxes final : public MessageBoxes
{
public:
    void Show(QWidget* parent, const QString& text, MessageIcon icon) override;
    bool AskYesNo(QWidget* parent, const QString& text) override;
    bool AskYesNoDefaultNo(QWidget* parent, const QString& text) override;
    bool ShowOffering(QWidget* parent, const QString& text, MessageIcon icon,
                      const QString& offer) override;
    std::optional<int> ShowOffers(QWidget* parent, const QString& text, MessageIcon icon,
                                  const QStringList& offers) override;
    std::optional<int> Choose(QWidget* parent, const QString& text,
                              const QStringList& answers) override;
};

// The open dialog's least size: its name, size, type and date columns show
// in full.
inline constexpr QSize kFileDialogSize{800, 480};

// Sizes the dialog and its detail columns so that nothing in them is cut.
void FitFileDialog(QFileDialog& dialog);

// The open dialog: the desktop's own where the platform offers one (the
// desktop portal or the platform theme), else Qt's, which speaks German with
// the program's translations. Either way under the program's title.
class QtOpenFileDialog final : public OpenFileDialog
{
public:
    explicit QtOpenFileDialog(QWidget* parent) : parent_(parent) {}
    std::optional<std::string> Ask(const OpenFileRequest& request) override;

private:
    QWidget* parent_;
};

} // namespace lk::gui
