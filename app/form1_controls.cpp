// The construction of the main window: its controls at their fixed places,
// the status bar with its clock, and the small picture control.
#include "app/form1.hpp"

#include "app/artwork.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QGroupBox>
#include <QLocale>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QTime>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <utility>

namespace lk::gui {

int TwipsToPixels(int twips)
{
    return static_cast<int>(std::lround(twips / 15.0));
}

QRect TwipsRect(int left, int top, int width, int height)
{
    return {TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height)};
}

// --- PictureBox ---

void PictureBox::SetPicture(const QString& svgResource)
{
    setScaledContents(true);
    setPixmap(RenderSvg(svgResource, size(), devicePixelRatioF()));
}

void PictureBox::mousePressEvent(QMouseEvent* event)
{
    leftPressed_ = event->button() == Qt::LeftButton;
    if (onMouseDown) {
        onMouseDown(event->button(), event->modifiers());
    }
    event->accept();
}

void PictureBox::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = leftPressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    leftPressed_ = false;
    if (click && onClick) {
        onClick();
    }
    event->accept();
}

// --- Form1: construction ---

Form1::Form1(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      ownBoxes_(std::make_unique<QtMessageBoxes>()),
      ownDialog_(std::make_unique<QtOpenFileDialog>(this))
{
    boxes_ = ownBoxes_.get();
    dialog_ = ownDialog_.get();
    InitMainResources();
    setWindowTitle(QStringLiteral("?")); // until Form_Load sets the real title
    setWindowIcon(ProgramIcon());
    // 8.25 point in the desktop's family: the fixed places of the controls
    // leave room for captions in that size.
    QFont windowFont = font();
    windowFont.setPointSizeF(8.25);
    setFont(windowFont);
    setFixedSize(TwipsToPixels(9150), TwipsToPixels(4605));
    setAcceptDrops(true); // a list dropped on the window is chosen
    CreateControls();
    Form_Load();
    RestoreOptions();

    // Centred on the screen when first shown.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    Btn.at(kPathButton)->setFocus();
}

Form1::~Form1() = default;

void Form1::SetMessageBoxes(MessageBoxes* boxes)
{
    boxes_ = boxes ? boxes : ownBoxes_.get();
}

void Form1::SetOpenFileDialog(OpenFileDialog* dialog)
{
    dialog_ = dialog ? dialog : ownDialog_.get();
}

void Form1::CreateControls()
{
    CreateSidePicture();
    CreateFileFrame();
    CreateOptionsFrame();
    CreateCommandsFrame();
    CreateStatusBar();
    ConnectControls();
    CreateShortcuts();
    CreateSimilarAction();
}

void Form1::CreateSidePicture()
{
    // Side picture first, so the progress bar lies over it.
    Image3 = new PictureBox(this);
    Image3->setGeometry(TwipsRect(90, 150, 1845, 4035));
    Image3->SetPicture(kListPhotoSvg);
    Image3->onMouseDown = [this](Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
        Image3_MouseDown(button, modifiers);
    };

    PB = new QProgressBar(this);
    PB->setGeometry(TwipsRect(180, 3750, 1665, 255));
    PB->setTextVisible(false);
    PB->setRange(0, 1);
    PB->setValue(0);
    PB->hide();
}

void Form1::CreateFileFrame()
{
    Frame1[1] = new QGroupBox(QStringLiteral("Name der zu filternden Datei"), this);
    Frame1[1]->setGeometry(TwipsRect(2040, 60, 7020, 900));
    CurrFilenameLBL = new PathLabel(FromUtf8(kNoFile), Frame1[1]);
    CurrFilenameLBL->setGeometry(TwipsRect(180, 390, 5925, 315));
    CurrFilenameLBL->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* pathButton = new QPushButton(QStringLiteral("&Pfad"), Frame1[1]);
    pathButton->setGeometry(TwipsRect(6210, 390, 645, 315));
    pathButton->setAutoDefault(false);
    pathButton->setDefault(false);
    Btn[kPathButton] = pathButton;
}

void Form1::CreateOptionsFrame()
{
    Frame1[0] = new QGroupBox(QStringLiteral("Optionen"), this);
    Frame1[0]->setGeometry(TwipsRect(2040, 1080, 7020, 1695));
    MultiColCHK = new QCheckBox(QStringLiteral("Liste enthält mehrere Spalten"), Frame1[0]);
    MultiColCHK->setGeometry(TwipsRect(180, 360, 5895, 195));
    // The label keeps the window's type: the list moves to the right edge of
    // the frame (in line with "&Pfad" above it), which leaves the label room
    // for one line, and a wider desktop font wraps it onto two lines beside
    // the list rather than shrinking it.
    constexpr int listLeft = 6855 - 2235;
    SepCharLBL = new QLabel(QStringLiteral("Die einzelnen Spalten sind getrennt durch"), Frame1[0]);
    SepCharLBL->setGeometry(TwipsRect(480, 570, listLeft - 480 - 60, 495));
    SepCharLBL->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    SepCharLBL->setWordWrap(true);
    SepCharLBL->setEnabled(false);
    SepCharLST = new QComboBox(Frame1[0]);
    SepCharLST->setGeometry(TwipsRect(listLeft, 660, 2235, 315));
    SepCharLST->setEditable(false);
    SepCharLST->setEnabled(false);
    ULCaseCHK =
        new QCheckBox(QStringLiteral("Gross- und Kleinschreibung unterscheiden"), Frame1[0]);
    // The check box ends before "&Regeln…", which stands in its row under the
    // separator list; its caption needs far less than the width it had.
    ULCaseCHK->setGeometry(TwipsRect(180, 1260, listLeft - 180 - 60, 195));
    RulesBTN = new QPushButton(QStringLiteral("&Regeln…"), Frame1[0]);
    RulesBTN->setGeometry(TwipsRect(listLeft, 1200, 2235, 315));
    RulesBTN->setAutoDefault(false);
    RulesBTN->setDefault(false);
    // The rules that are on, in the frame's last free strip, so that the
    // window keeps its size.
    RulesLBL = new ElidedLabel(Frame1[0]);
    RulesLBL->setGeometry(TwipsRect(180, 1500, 6675, 195));
}

void Form1::CreateCommandsFrame()
{
    Frame2 = new QGroupBox(QStringLiteral("Steuerung"), this);
    Frame2->setGeometry(TwipsRect(2040, 2910, 7005, 1275));
    Image4 = new PictureBox(Frame2);
    Image4->setGeometry(TwipsRect(180, 300, 3000, 795));
    Image4->SetPicture(kPartnerBannerSvg);
    Image4->setToolTip(
        QStringLiteral("Klicken Sie hier für die neuesten Infos des Funkblatt-Magazins!"));
    Image4->setCursor(QCursor(RenderSvg(kInfoSvg, QSize(32, 32), devicePixelRatioF())));
    Image4->onClick = [this] { Image4_Click(); };
    CreatePictureButton(Frame2, kInfoButton, QStringLiteral("&Info"), SvgIcon(kInfoSvg),
                        TwipsRect(3420, 300, 825, 825));
    CreatePictureButton(Frame2, kHelpButton, QStringLiteral("&Hilfe"), SvgIcon(kHelpSvg),
                        TwipsRect(4290, 300, 825, 825));
    CreatePictureButton(Frame2, kEndButton, QStringLiteral("&Ende"), SvgIcon(kEndSvg),
                        TwipsRect(5160, 300, 825, 825));
    QAbstractButton* start = CreatePictureButton(Frame2, kStartButton, QStringLiteral("&Start"),
                                                 ProgramIcon(), TwipsRect(6030, 300, 825, 825));
    QFont bold = start->font();
    bold.setBold(true);
    start->setFont(bold);
    start->setEnabled(false);
}

void Form1::ConnectControls()
{
    for (const auto& [index, button] : Btn) {
        connect(button, &QAbstractButton::clicked, this,
                [this, index = index] { Btn_Click(index); });
    }
    connect(MultiColCHK, &QCheckBox::toggled, this, [this] { MultiColCHK_Click(); });
    connect(RulesBTN, &QPushButton::clicked, this,
            [this] { Guarded([this] { RulesBTN_Click(); }); });

    // Tab order as the window reads, top to bottom and left to right: the
    // file, the options, then the commands as they stand, "&Start" last, so
    // that Tab from it goes back to the top and never lands on "&Ende".
    // Frames, labels and bars take no focus.
    setTabOrder(Btn.at(kPathButton), MultiColCHK);
    setTabOrder(MultiColCHK, SepCharLST);
    setTabOrder(SepCharLST, ULCaseCHK);
    setTabOrder(ULCaseCHK, RulesBTN);
    setTabOrder(RulesBTN, Btn.at(kInfoButton));
    setTabOrder(Btn.at(kInfoButton), Btn.at(kHelpButton));
    setTabOrder(Btn.at(kHelpButton), Btn.at(kEndButton));
    setTabOrder(Btn.at(kEndButton), Btn.at(kStartButton));
}

// The desktop's keys beside the access keys: F1 for the help, Ctrl+O for
// "&Pfad" and Ctrl+Q for "&Ende", each only while its button can be pressed.
// Fixed keys, not the platform's standard ones: some platforms have no key
// for quitting.
void Form1::CreateShortcuts()
{
    const std::pair<QKeySequence, int> keys[] = {
        {QKeySequence(Qt::Key_F1), kHelpButton},
        {QKeySequence(Qt::CTRL | Qt::Key_O), kPathButton},
        {QKeySequence(Qt::CTRL | Qt::Key_Q), kEndButton},
    };
    for (const auto& [key, index] : keys) {
        auto* shortcut = new QShortcut(key, this);
        connect(shortcut, &QShortcut::activated, this, [this, index = index] {
            if (Btn.at(index)->isEnabled()) {
                Btn_Click(index);
            }
        });
    }
}

QAbstractButton* Form1::CreatePictureButton(QWidget* parent, int index, const QString& caption,
                                            const QIcon& icon, const QRect& geometry)
{
    auto* button = new QToolButton(parent);
    button->setText(caption); // the "&" makes the access key
    button->setIcon(icon);
    button->setIconSize(QSize(32, 32));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setGeometry(geometry);
    Btn[index] = button;
    return button;
}

void Form1::CreateStatusBar()
{
    SBAR = new QStatusBar(this);
    SBAR->setSizeGripEnabled(false);
    SBAR->setContentsMargins(0, 0, 2, 0);
    SBAR->setGeometry(TwipsRect(0, 4290, 9150, 315));
    SBAR->setStyleSheet(QStringLiteral("QStatusBar::item { border: none; }"));
    for (size_t i = 0; i < SBARPanels.size(); ++i) {
        auto* panel = new QLabel(SBAR);
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setTextFormat(Qt::PlainText);
        SBARPanels[i] = panel;
    }
    // Panels 1 and 2 share what the time and date panels leave free.
    const int clockWidth = TwipsToPixels(1605);
    SBARPanels[2]->setFixedWidth(clockWidth);
    SBARPanels[3]->setFixedWidth(clockWidth);
    SBAR->addPermanentWidget(SBARPanels[0], 1);
    SBAR->addPermanentWidget(SBARPanels[1], 1);
    SBAR->addPermanentWidget(SBARPanels[2], 0);
    SBAR->addPermanentWidget(SBARPanels[3], 0);

    clock_ = new QTimer(this);
    connect(clock_, &QTimer::timeout, this, [this] { UpdateClock(); });
    clock_->start(1000);
    UpdateClock();
}

void Form1::UpdateClock()
{
    // The window is German, so are its time and date, whatever the
    // system's language.
    const QLocale locale(QLocale::German, QLocale::Germany);
    const QString time =
        QLatin1Char(' ') + locale.toString(QTime::currentTime(), QLocale::ShortFormat);
    const QString date =
        QLatin1Char(' ') + locale.toString(QDate::currentDate(), QLocale::ShortFormat);
    if (SBARPanels[2]->text() != time) {
        SBARPanels[2]->setText(time);
    }
    if (SBARPanels[3]->text() != date) {
        SBARPanels[3]->setText(date);
    }
}

} // namespace lk::gui
