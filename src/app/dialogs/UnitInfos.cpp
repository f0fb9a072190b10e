/*
 * Builds the information window, which doubles as the splash screen, and the web link inside it.
 * The constructor lays the children at fixed positions over a picture of 760 by 550. ShowAsSplash
 * and EndSplash turn the same window from dialog to frameless splash and back. Hovering over the
 * link reaches eventFilter, which swaps its font, and a click goes through the replaceable
 * function OpenAddress.
 */
#include "UnitInfos.h"

#include "WindowSize.h"

#include "BuildConfig.h"
#include "InterfaceFont.h"
#include "Shell.h"
#include "SkinAssets.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>

namespace {

// %1 takes the version. The accented letters need QString::fromUtf8 before arg() is applied.
const char* AboutText =
    "Lutem MP3 Recorder %1\n\n"
    "Enregistre ce qui arrive à une entrée son (micro, webcam, entrée ligne ou ce que joue "
    "l'ordinateur) directement en fichiers MP3.\n\n"
    "Licence : ce logiciel est fourni tel quel, sans garantie d'aucune sorte. Vous pouvez "
    "l'utiliser et le redistribuer librement, sans modification et sans le vendre.\n\n"
    "Configuration requise : Linux avec un bureau X11 ou Wayland, PulseAudio ou PipeWire.\n\n"
    "Encodage MP3 : LAME (https://lame.sourceforge.io). Décodage : mpg123.";

constexpr int LinkWidth = 241;

} // namespace

QString MakerWebAddress() {
    return QStringLiteral(LUTEM_MAKER_URL);
}

QString LinkCaption(const QString& address) {
    QString caption = address;
    const qsizetype scheme = caption.indexOf(QStringLiteral("://"));
    if (scheme >= 0) caption.remove(0, scheme + 3);
    while (caption.endsWith('/'))
        caption.chop(1);
    return caption;
}

// Takes the largest size from 16 down to 7 pixels at which the bold caption fits in width - 4,
// which is 237 for the link's 241. If none fits, 7 is kept and the caption may be cut. Underlining
// does not change the measured width, so the size stays the same on hover.
QFont LinkFont(const QString& caption, int width, bool underlined) {
    QFont font = InterfaceFont(16, true);
    font.setUnderline(underlined);
    // A little room on each side, so the first and last letters are never cut.
    for (int pixels = 16; pixels > 6; --pixels) {
        font.setPixelSize(pixels);
        if (QFontMetrics(font).horizontalAdvance(caption) <= width - 4) break;
    }
    return font;
}

TInfo1::TInfo1(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Aide et informations"));
    setFont(InterfaceFont(11));
    KeepSize(*this, QSize(760, 550));

    setWindowIcon(ApplicationIcon());

    // Everything sits on a lowered panel that fills the window.
    Panel1 = new QFrame(this);
    Panel1->setGeometry(0, 0, 760, 550);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(1);

    // Created before its siblings, so the label, link and memo are stacked above the picture.
    auto* artwork = new QLabel(Panel1);
    artwork->setPixmap(QPixmap::fromImage(AboutArtwork()));
    artwork->setGeometry(0, 0, 760, 550);

    Label1 =
        new QLabel(QStringLiteral("Cliquez ci-dessous pour vous rendre sur le site :"), Panel1);
    Label1->setStyleSheet("color: #800000; background: transparent;");
    Label1->move(470, 477);
    Label1->adjustSize();

    SiteLink = new TSpiPngImage(Panel1);
    SiteLink->setGeometry(464, 490, LinkWidth, 25);
    SiteLink->SetCaption(LinkCaption(MakerWebAddress()));
    SiteLink->SetSelectMode(TSpiPngImage::SMBmp);
    SiteLink->SetShowSelected(ssNone);
    QPalette green = SiteLink->palette();
    green.setColor(QPalette::WindowText, QColor(0, 128, 0));
    SiteLink->setPalette(green);
    // Must come after SetGeometry and SetCaption, since the font size is worked out from the
    // link's width and caption.
    SetLinkUnderlined(false);
    SiteLink->setCursor(Qt::PointingHandCursor);
    SiteLink->installEventFilter(this);
    OpenAddress = [](const QString& address) { OpenWebAddress(address); };
    // OpenAddress is looked up at each click, so a function assigned to it later is the one
    // called.
    SiteLink->OnClick = [this](TSpiMovable*) { OpenAddress(MakerWebAddress()); };

    Memo1 = new QPlainTextEdit(QString::fromUtf8(AboutText).arg(LUTEM_VERSION), Panel1);
    Memo1->setGeometry(24, 416, 369, 113);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void TInfo1::SetLinkUnderlined(bool underlined) {
    SiteLink->setFont(LinkFont(SiteLink->Caption(), SiteLink->width(), underlined));
}

bool TInfo1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == SiteLink && event->type() == QEvent::Enter) SetLinkUnderlined(true);
    if (watched == SiteLink && event->type() == QEvent::Leave) SetLinkUnderlined(false);
    // The base class's result is passed on instead of true, so the link still receives its own
    // enter and leave events.
    return QDialog::eventFilter(watched, event);
}

void TInfo1::ShowAsSplash() {
    // Changing the flags hides a window, so this comes before show(). On a 1920 by 1080 screen at
    // the origin, the move below puts the corner at (959 - 379, 539 - 274) = (580, 265).
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    Label1->hide();
    // A Wayland compositor places windows itself.
    if (QScreen* screen = QGuiApplication::primaryScreen(); screen && !OnWayland())
        move(screen->geometry().center() - rect().center());
    show();
    // Paints at once, without waiting for the event loop to get to it.
    repaint();
}

// Leaves the window hidden, with a title bar and close button again, until someone shows it as a
// dialog. The label hidden for the splash is restored here.
void TInfo1::EndSplash() {
    hide();
    Label1->show();
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
}
