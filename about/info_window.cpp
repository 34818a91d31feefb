#include "info_window.hpp"

#include "about/core/info_form.hpp"
#include "about/qt_desktop.hpp"

#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVBoxLayout>

// Resources of a static library are registered by hand, outside any namespace.
static void InitAboutResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(about);
        return true;
    }();
    (void)done;
}

namespace lk::about {
namespace {

// The window's fixed size and its controls' sizes, in device-independent
// pixels: the picture down the left side, the text, a line and the buttons
// to its right.
constexpr QSize kWindowSize(626, 424);
constexpr QSize kBannerSize(61, 409);
constexpr QSize kInfoSize(541, 361);
constexpr QSize kLineSize(544, 2);
constexpr int kButtonHeight = 37;

struct ButtonDesign
{
    int index;
    const char* caption;
    int width;
};
// From left to right, which is also the tab order; the first one has the
// focus when the window opens.
constexpr ButtonDesign kButtons[] = {
    {kMakerAboutButton, "&Wer ist Tannwerk?", 85},
    {kMailButton, "&Mail an Tannwerk schreiben", 105},
    {kMakerSiteButton, "Die Startseite von &Tannwerk öffnen", 113},
    {kCloseButton, "Fenster &schliessen", 75},
};

QPointer<InfoForm>& Instance()
{
    static QPointer<InfoForm> instance;
    return instance;
}

QFont InfoTextFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(
        QFont::SansSerif); // a metric-compatible or plain sans font where Arial is missing
    font.setPointSizeF(9.75);
    font.setWeight(QFont::Normal);
    return font;
}

} // namespace

BannerLabel::BannerLabel(QWidget* parent) : QLabel(parent) {}

void BannerLabel::mousePressEvent(QMouseEvent* event)
{
    pressed_ = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

void BannerLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // A click: pressed and released over the picture.
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressed_ = false;
    QLabel::mouseReleaseEvent(event);
    if (click) {
        emit clicked();
    }
}

InfoForm::InfoForm(Desktop& desktop)
    : QWidget(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      desktop_(desktop)
{
    InitAboutResources();
    setObjectName(QStringLiteral("InfoForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Closing the main window must not close this one: the program ends with
    // its last window, whichever that is.
    setAttribute(Qt::WA_QuitOnClose);
    setFixedSize(kWindowSize);
    // 8.25 point in the desktop's family, as in the main window: the narrow
    // buttons' captions fit it on two lines.
    QFont windowFont = font();
    windowFont.setPointSizeF(8.25);
    setFont(windowFont);
    setWindowIcon(QIcon(QStringLiteral(":/about/info_fenster.svg")));

    CreateControls();
    LayOut();
    Load();
}

void InfoForm::CreateControls()
{
    banner_ = new BannerLabel(this);
    banner_->setObjectName(QStringLiteral("Image1"));
    banner_->setFixedSize(kBannerSize);
    banner_->setPixmap(QPixmap(QStringLiteral(":/about/tannwerk_banner.jpg")));
    banner_->setScaledContents(true);
    banner_->setCursor(QCursor(QPixmap(QStringLiteral(":/about/maus_zeiger.xpm")), 12, 12));
    banner_->setToolTip(
        QString::fromUtf8(kBannerTooltip.data(), static_cast<qsizetype>(kBannerTooltip.size())));
    connect(banner_, &BannerLabel::clicked, this, [this] { RunBannerClick(desktop_); });

    info_ = new QLabel(this);
    info_->setObjectName(QStringLiteral("Label0"));
    info_->setFixedSize(kInfoSize);
    info_->setFont(InfoTextFont());
    info_->setTextFormat(Qt::PlainText);
    info_->setWordWrap(true);
    info_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    info_->setFocusPolicy(Qt::NoFocus);

    line_ = new QFrame(this);
    line_->setObjectName(QStringLiteral("Line1"));
    line_->setFrameShape(QFrame::HLine);
    line_->setFrameShadow(QFrame::Sunken);
    line_->setFixedSize(kLineSize);

    QWidget* previous = nullptr;
    for (const ButtonDesign& design : kButtons) {
        auto* button = new QPushButton(this);
        button->setObjectName(QStringLiteral("Btn%1").arg(design.index));
        button->setFixedSize(design.width, kButtonHeight);
        button->setAutoDefault(false);
        button->setDefault(false);
        // Captions too long for one line wrap at a blank, as the buttons are
        // narrow; the access key stays with its letter.
        QStyleOptionButton option;
        option.initFrom(button);
        const int margin =
            2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, button) + 4;
        button->setText(WrapToWidth(QString::fromUtf8(design.caption), button->font(),
                                    button->width() - margin));
        const int index = design.index;
        connect(button, &QPushButton::clicked, this, [this, index] { ButtonClicked(index); });
        buttons_[static_cast<size_t>(index)] = button;
        if (previous != nullptr) {
            setTabOrder(previous, button);
        }
        previous = button;
    }
    buttons_[kMakerAboutButton]->setFocus();
}

void InfoForm::LayOut()
{
    // Every control has its fixed size, so the margins and gaps below put
    // each one at a fixed place; together they fill the window exactly.
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(5);
    for (const ButtonDesign& design : kButtons) {
        if (design.index == kCloseButton) {
            buttonRow->addStretch(); // the close button stands apart, at the right
        }
        buttonRow->addWidget(buttons_[static_cast<size_t>(design.index)]);
    }

    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    column->addWidget(info_, 0, Qt::AlignLeft | Qt::AlignTop);
    column->addSpacing(2);
    column->addWidget(line_, 0, Qt::AlignLeft | Qt::AlignTop);
    column->addSpacing(7);
    column->addLayout(buttonRow);

    auto* window = new QHBoxLayout(this);
    window->setContentsMargins(6, 8, 5, 7);
    window->setSpacing(9);
    window->addWidget(banner_, 0, Qt::AlignLeft | Qt::AlignTop);
    window->addLayout(column);
}

QPushButton* InfoForm::button(int index) const
{
    if (index < 0 || index >= static_cast<int>(buttons_.size())) {
        return nullptr;
    }
    return buttons_[static_cast<size_t>(index)];
}

QPoint InfoForm::PlacementIn(const QRect& available)
{
    // A screen of 640 x 480 pixels or less has no room to spare around the
    // window: it opens in the corner there, so that all of it can be seen.
    if (available.width() <= 640 || available.height() <= 480) {
        return available.topLeft();
    }
    return QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, kWindowSize, available).topLeft();
}

void InfoForm::Load()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(PlacementIn(screen->availableGeometry()));
    }
    buttons_[kMakerAboutButton]->setToolTip(QString::fromStdString(MakerAboutTooltip()));
    buttons_[kMailButton]->setToolTip(QString::fromStdString(MailTooltip()));
    buttons_[kMakerSiteButton]->setToolTip(QString::fromStdString(MakerSiteTooltip()));
    buttons_[kCloseButton]->setToolTip(
        QString::fromUtf8(kCloseTooltip.data(), static_cast<qsizetype>(kCloseTooltip.size())));
    setWindowTitle(QString::fromStdString(InfoTitle()));
    info_->setText(QString::fromStdString(InfoText(CurrentYear())));
}

void InfoForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void InfoForm::ButtonClicked(int index)
{
    if (RunButton(desktop_, index) == ButtonResult::Close) {
        close();
    }
}

InfoForm* ShowInfoForm(Desktop& desktop)
{
    QPointer<InfoForm>& instance = Instance();
    if (instance.isNull()) {
        instance = new InfoForm(desktop);
    }
    instance->show();
    instance->raise();
    instance->activateWindow();
    return instance.data();
}

InfoForm* ShowInfoForm()
{
    return ShowInfoForm(SystemDesktop());
}

InfoForm* CurrentInfoForm()
{
    return Instance().data();
}

QString WrapToWidth(const QString& text, const QFont& font, int width)
{
    const QFontMetrics metrics(font);
    const auto shown = [&metrics](QString line) {
        // The access key's "&" is not drawn.
        return metrics.horizontalAdvance(line.remove(QLatin1Char('&')));
    };
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString result;
    QString line;
    for (const QString& word : words) {
        const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (!line.isEmpty() && shown(candidate) > width) {
            result += line + QLatin1Char('\n');
            line = word;
        } else {
            line = candidate;
        }
    }
    return result + line;
}

} // namespace lk::about
