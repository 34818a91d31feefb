#include "app/elided_label.hpp"

#include <QFontMetrics>

namespace lk::gui {
namespace {

// A tool tip of a whole line of megabytes would take as long to lay out.
constexpr qsizetype kLongestToolTip = 2000;

} // namespace

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::SetFullText(const QString& text)
{
    full_ = text;
    setToolTip(text.size() > kLongestToolTip ? text.left(kLongestToolTip) + QChar(0x2026) : text);
    Elide();
}

QSize ElidedLabel::sizeHint() const
{
    return {fontMetrics().averageCharWidth() * 40, QLabel::sizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {0, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    Elide();
}

void ElidedLabel::Elide()
{
    // A line break would make the label taller: the line is shown as one.
    QString line = full_;
    line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (!isVisible()) {
        setText(line); // elided once it is shown and has its width
        return;
    }
    const int width = contentsRect().width() - 2 * margin() - 2 * std::max(indent(), 0);
    setText(fontMetrics().elidedText(line, Qt::ElideRight, std::max(width, 0)));
}

} // namespace lk::gui
