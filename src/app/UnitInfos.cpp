/*
 * Builds the about box, a fixed picture with a notice and a web link on top, and lets the same
 * window serve as the splash screen. The constructor makes every child once; ShowAsSplash and
 * EndSplash then only switch the window flags and the label above the link. Hover events of the
 * link pass through eventFilter, which redraws its font, and a click goes through the replaceable
 * OpenAddress.
 */
#include "UnitInfos.h"

#include "Shell.h"
#include "SkinAssets.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>

namespace {

const char* AboutText =
    "Lutem MP3 Recorder 0.1\n\n"
    "Enregistre ce qui arrive à une entrée son (micro, webcam, entrée ligne ou ce que joue "
    "l'ordinateur) directement en fichiers MP3.\n\n"
    "Licence : ce logiciel est fourni tel quel, sans garantie d'aucune sorte. Vous pouvez "
    "l'utiliser et le redistribuer librement, sans modification et sans le vendre.\n\n"
    "Configuration requise : Linux avec un bureau X11 ou Wayland, PulseAudio ou PipeWire.\n\n"
    "Encodage MP3 : LAME (https://lame.sourceforge.io). Décodage : mpg123.";

} // namespace

TInfo1::TInfo1(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Aide et informations"));
    QFont dialogFont(QStringLiteral("Tahoma"));
    dialogFont.setPixelSize(11);
    setFont(dialogFont);
    setFixedSize(760, 550);

    // Created before the other children, so it lies beneath them in the stacking order.
    auto* artwork = new QLabel(this);
    artwork->setPixmap(QPixmap::fromImage(AboutArtwork()));
    artwork->setGeometry(0, 0, 760, 550);

    Label1 = new QLabel(QStringLiteral("Cliquez ci-dessous pour vous rendre sur le site :"), this);
    Label1->setStyleSheet("color: #800000; background: transparent;");
    Label1->move(470, 477);
    Label1->adjustSize();

    SiteLink = new TSpiPngImage(this);
    SiteLink->setGeometry(464, 490, 241, 25);
    SiteLink->SetCaption(MakerWebAddress.mid(QStringLiteral("https://").size()));
    SiteLink->SetSelectMode(TSpiPngImage::SMBmp);
    SiteLink->SetShowSelected(ssNone);
    QPalette green = SiteLink->palette();
    green.setColor(QPalette::WindowText, QColor(0, 128, 0));
    SiteLink->setPalette(green);
    SetLinkUnderlined(false);
    SiteLink->setCursor(Qt::PointingHandCursor);
    SiteLink->installEventFilter(this);
    OpenAddress = [](const QString& address) { OpenWebAddress(address); };
    // OpenAddress is looked up at the click, not copied here, so a function assigned later is the
    // one called.
    SiteLink->OnClick = [this](TSpiMovable*) { OpenAddress(MakerWebAddress); };

    Memo1 = new QPlainTextEdit(QString::fromUtf8(AboutText), this);
    Memo1->setGeometry(24, 416, 369, 113);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void TInfo1::SetLinkUnderlined(bool underlined) {
    QFont linkFont(QStringLiteral("Tahoma"));
    linkFont.setPixelSize(16);
    linkFont.setBold(true);
    linkFont.setUnderline(underlined);
    SiteLink->setFont(linkFont);
}

// The link's events are only observed: all go on to QDialog, so its clicks still arrive.
bool TInfo1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == SiteLink && event->type() == QEvent::Enter) SetLinkUnderlined(true);
    if (watched == SiteLink && event->type() == QEvent::Leave) SetLinkUnderlined(false);
    return QDialog::eventFilter(watched, event);
}

void TInfo1::ShowAsSplash() {
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    Label1->hide();
    // The size is fixed, so rect() is right before the first show: on a 1920x1080 screen at the
    // origin, (959, 539) - (379, 274) puts the corner at (580, 265).
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    show();
    // Paints at once, since start-up may not return to the event loop for a while.
    repaint();
}

void TInfo1::EndSplash() {
    hide();
    Label1->show();
    // Changing the flags leaves the window hidden; it has to be shown again to appear as a dialog.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
}
