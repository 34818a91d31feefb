// A one-line label that never asks for more width than it is given: a text
// too long for it ends in "…", and the whole text is its tool tip. A plain
// QLabel asks for the width of its whole text, and a window grows to it.
#pragma once

#include <QLabel>

namespace lk::gui {

class ElidedLabel final : public QLabel
{
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    void SetFullText(const QString& text);
    const QString& FullText() const { return full_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Elide();

    QString full_;
};

} // namespace lk::gui
