// The information window "Info über Listenkamm".
#pragma once

#include "kobaltsammlung/desktop.hpp"

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <array>

class QFrame;

namespace lk::about {

// The banner picture: takes clicks, shows its own mouse pointer.
class BannerLabel : public QLabel
{
    Q_OBJECT
public:
    explicit BannerLabel(QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool pressed_ = false;
};

class InfoForm : public QWidget
{
    Q_OBJECT
public:
    // Loads the window: places it on the primary screen, sets its title,
    // tooltips and information text. It has no owner and is deleted when it
    // is closed.
    explicit InfoForm(Desktop& desktop);

    // The button of an index (0, 1, 3 or 4), else nullptr.
    QPushButton* button(int index) const;
    QLabel* infoLabel() const { return info_; }
    BannerLabel* banner() const { return banner_; }
    QFrame* separatorLine() const { return line_; }

    // Where the window's top-left corner goes in the available area of a
    // screen: the area's corner when it is at most 640 pixels wide or at most
    // 480 high, else so that the window stands in its middle. Used at load
    // with the primary screen.
    static QPoint PlacementIn(const QRect& available);

protected:
    // Esc closes the window, as its close button does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void CreateControls();
    void LayOut();
    void Load();
    void ButtonClicked(int index);

    Desktop& desktop_;
    BannerLabel* banner_ = nullptr;
    QLabel* info_ = nullptr;
    QFrame* line_ = nullptr;
    std::array<QPushButton*, 5> buttons_{};
};

// Shows the one information window: loads it when there is none, else only
// brings the open one to the front. The desktop must outlive the window.
InfoForm* ShowInfoForm(Desktop& desktop);
InfoForm* ShowInfoForm();

// The open information window, or nullptr.
InfoForm* CurrentInfoForm();

// Puts '\n' between words so that text, drawn in font, fits lines of width
// pixels. A single word wider than that stays on its own line.
QString WrapToWidth(const QString& text, const QFont& font, int width);

} // namespace lk::about
