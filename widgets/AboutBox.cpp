/*
 * Builds the splash dialog in code and runs its two timers. Showing it passes through showEvent to
 * FormShow, which starts the icon growth and the closing timer according to ExplodeIcon and
 * AutoClose, so both flags have to be set before the dialog is shown. The global AboutBox pointer
 * is cleared by the destructor, which lets FreeSplash run again harmlessly.
 */
#include "AboutBox.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

TAboutBox *AboutBox = nullptr;

namespace {
// The program icon: a stylised tool tag, drawn so no picture file is needed.
QPixmap programIcon(int size)
{
    QPixmap pm(size, size);
    // A new pixmap has undefined contents; without this fill the area outside the rounded corners
    // could show garbage.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x1f, 0x6f, 0xb2));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(2, 2, size - 4, size - 4), size / 6.0, size / 6.0);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(size * 0.22, size * 0.22, size * 0.18, size * 0.18));
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(size / 2);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, size * 0.25, size, size * 0.7), Qt::AlignCenter, QStringLiteral("Q"));
    return pm;
}
} // namespace

TAboutBox::TAboutBox(QWidget *parent) : QDialog(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setFixedSize(456, 321);
    ProgramIcon = new QLabel(this);
    ProgramIcon->setGeometry(24, 24, 64, 64);
    // Lets the growth work by resizing the label alone: the 64 pixel pixmap is scaled to whatever
    // size the label has.
    ProgramIcon->setScaledContents(true);
    ProgramIcon->setPixmap(programIcon(64));
    FIconSize = QSize(64, 64);
    ProductName = new QLabel(QStringLiteral("quen Equipment Lending"), this);
    ProductName->setGeometry(104, 30, 340, 40);
    Version = new QLabel(
        QStringLiteral("Version: %1 (%2-bit)").arg(QStringLiteral(QUEN_VERSION)).arg(QT_POINTER_SIZE * 8),
        this);
    Version->setGeometry(104, 80, 340, 20);
    auto *copyright = new QLabel(QStringLiteral("Equipment and tool lending for organisations."), this);
    copyright->setGeometry(24, 130, 400, 20);
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setGeometry(190, 270, 75, 28);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    // The status row starts at y 326, below the fixed height of 321, so it stays out of sight
    // until ShowStatus enlarges the dialog.
    Label1 = new QLabel(QStringLiteral("Status: "), this);
    Label1->setGeometry(24, 326, 60, 20);
    StatLabel = new QLabel(QStringLiteral("Initializing..."), this);
    StatLabel->setGeometry(84, 326, 360, 20);
    Timer1 = new QTimer(this);
    Timer1->setInterval(20);
    connect(Timer1, &QTimer::timeout, this, &TAboutBox::Timer1Timer);
    Timer2 = new QTimer(this);
    Timer2->setInterval(5000);
    Timer2->setSingleShot(true);
    connect(Timer2, &QTimer::timeout, this, &TAboutBox::Timer2Timer);
    if (auto *scr = QGuiApplication::primaryScreen())
        move(scr->geometry().center() - rect().center());
}

TAboutBox::~TAboutBox()
{
    // The test keeps a second instance from clearing the pointer to the first.
    if (AboutBox == this)
        AboutBox = nullptr;
}

void TAboutBox::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    FormShow();
}

void TAboutBox::FormShow()
{
    if (ExplodeIcon) {
        FIconW = FIconH = 1;
        ProgramIcon->resize(1, 1);
        Timer1->start();
    }
    if (AutoClose)
        Timer2->start();
    QFont f = ProductName->font();
    f.setPointSize(20);
    ProductName->setFont(f);
}

void TAboutBox::Timer1Timer()
{
    // From 1 to 64 pixels takes 63 ticks of 20 ms, a little under 1.3 seconds.
    if (FIconW < FIconSize.width())
        ++FIconW;
    if (FIconH < FIconSize.height())
        ++FIconH;
    ProgramIcon->resize(FIconW, FIconH);
    if (FIconW >= FIconSize.width() && FIconH >= FIconSize.height()) {
        Timer1->stop();
        ProductName->setStyleSheet(QStringLiteral("color: blue"));
    }
    repaint();
}

void TAboutBox::Timer2Timer()
{
    close();
}

void TAboutBox::ShowStatus()
{
    // 321 becomes 351, enough for the status row that ends at 346. Each call adds another 30.
    setFixedSize(width(), height() + 30);
}

void FreeSplash()
{
    delete AboutBox; // clears AboutBox
}
