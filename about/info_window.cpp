#include "info_window.hpp"

#include "about/core/info_form.hpp"
#include "about/qt_desktop.hpp"

#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>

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

// Twips of the window's design to pixels.
constexpr int Px(int twips)
{
    return twips / kTwipsPerPixel;
}

QRect TwipsRect(int left, int top, int width, int height)
{
    return {Px(left), Px(top), Px(width), Px(height)};
}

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
    setFixedSize(Px(kClientWidth), Px(kClientHeight));
    // The design's default type is 8.25 point; the desktop's family is kept.
    QFont windowFont = font();
    windowFont.setPointSizeF(8.25);
    setFont(windowFont);
    setWindowIcon(QIcon(QStringLiteral(":/about/info_fenster.svg")));

    banner_ = new BannerLabel(this);
    banner_->setObjectName(QStringLiteral("Image1"));
    banner_->setGeometry(TwipsRect(90, 120, 915, 6135));
    banner_->setPixmap(QPixmap(QStringLiteral(":/about/tannwerk_banner.jpg")));
    banner_->setScaledContents(true);
    banner_->setCursor(QCursor(QPixmap(QStringLiteral(":/about/maus_zeiger.xpm")), 12, 12));
    banner_->setToolTip(
        QString::fromUtf8(kBannerTooltip.data(), static_cast<qsizetype>(kBannerTooltip.size())));
    connect(banner_, &BannerLabel::clicked, this, [this] { RunBannerClick(desktop_); });

    info_ = new QLabel(this);
    info_->setObjectName(QStringLiteral("Label0"));
    info_->setGeometry(TwipsRect(1140, 120, 8115, 5415));
    info_->setFont(InfoTextFont());
    info_->setTextFormat(Qt::PlainText);
    info_->setWordWrap(true);
    info_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    info_->setFocusPolicy(Qt::NoFocus);

    line_ = new QFrame(this);
    line_->setObjectName(QStringLiteral("Line1"));
    line_->setFrameShape(QFrame::HLine);
    line_->setFrameShadow(QFrame::Sunken);
    line_->setGeometry(Px(1140), Px(5580) - 1, Px(9300) - Px(1140), 2);

    struct ButtonDesign
    {
        int index;
        const char* caption;
        int left;
        int width;
    };
    // In tab order: the first one has the focus when the window opens.
    const ButtonDesign designs[] = {
        {kMakerAboutButton, "&Wer ist Tannwerk?", 1140, 1275},
        {kMailButton, "&Mail an Tannwerk schreiben", 2490, 1575},
        {kMakerSiteButton, "Die Startseite von &Tannwerk öffnen", 4140, 1695},
        {kCloseButton, "Fenster &schliessen", 8190, 1125},
    };
    QWidget* previous = nullptr;
    for (const ButtonDesign& design : designs) {
        auto* button = new QPushButton(this);
        button->setObjectName(QStringLiteral("Btn%1").arg(design.index));
        button->setGeometry(TwipsRect(design.left, 5700, design.width, 555));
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
        const int16_t index = static_cast<int16_t>(design.index);
        connect(button, &QPushButton::clicked, this, [this, index] { ButtonClicked(index); });
        buttons_[static_cast<size_t>(design.index)] = button;
        if (previous != nullptr) {
            setTabOrder(previous, button);
        }
        previous = button;
    }
    buttons_[kMakerAboutButton]->setFocus();

    Load();
}

QPushButton* InfoForm::button(int index) const
{
    if (index < 0 || index >= static_cast<int>(buttons_.size())) {
        return nullptr;
    }
    return buttons_[static_cast<size_t>(index)];
}

QPoint InfoForm::PlacementOn(QSize screenPixels)
{
    const WindowGeometry placed = PlaceInfoForm(
        {0, 0, kClientWidth, kClientHeight},
        {screenPixels.width() * kTwipsPerPixel, screenPixels.height() * kTwipsPerPixel});
    return {Px(placed.left), Px(placed.top)};
}

void InfoForm::Load()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.topLeft() + PlacementOn(area.size()));
    }
    buttons_[kMakerAboutButton]->setToolTip(QString::fromStdString(MakerAboutTooltip()));
    buttons_[kMailButton]->setToolTip(QString::fromStdString(MailTooltip()));
    buttons_[kMakerSiteButton]->setToolTip(QString::fromStdString(MakerSiteTooltip()));
    buttons_[kCloseButton]->setToolTip(
        QString::fromUtf8(kCloseTooltip.data(), static_cast<qsizetype>(kCloseTooltip.size())));
    setWindowTitle(QString::fromStdString(InfoTitle()));
    info_->setText(ToDisplayText(InfoText(CurrentYear())));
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

void InfoForm::ButtonClicked(int16_t index)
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
