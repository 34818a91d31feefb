// A label that shows a path shortened in the middle when it is too long for
// the label, while its text keeps the path in full.
#pragma once

#include <QLabel>
#include <QString>

class QFontMetrics;

namespace lk::gui {

// The path as it fits into width pixels drawn with metrics: whole folder
// names in the middle give way to "…", so the first folder and as many of the
// last folders as fit stay ("/home/…/Vertrieb Süd-West/kunden.csv"). A file
// name that does not fit even alone is shortened in its own middle. A text
// that fits, or one without a folder, is left as it is but for that last
// resort.
QString ElidePath(const QString& path, const QFontMetrics& metrics, int width);

class PathLabel final : public QLabel
{
public:
    PathLabel(const QString& text, QWidget* parent);

    // What the label shows of its text at its present width and font.
    QString ShownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace lk::gui
