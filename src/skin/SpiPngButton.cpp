#include "SpiPngButton.h"

#include <QMouseEvent>
#include <QPainter>

TSpiPngButton::TSpiPngButton(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground);
    resize(48, 48);
}

void TSpiPngButton::SetPngListe(TSpiPngListe* list) {
    FPngListe = list;
    update();
}

void TSpiPngButton::SetStateIndex(TPngButtonState state, int index) {
    FIndex[state] = index;
    SetButtonState(FState); // a change to the index of the current state shows at once
}

void TSpiPngButton::SetButtonState(TPngButtonState state) {
    FState = state;
    SetImageIndex(FIndex[state]);
}

void TSpiPngButton::SetImageIndex(int index) {
    FImageIndex = index;
    if (PngListe() && (index < 0 || index >= PngListe()->Count())) FImageIndex = -1;
    update();
}

void TSpiPngButton::SetCaption(const QString& v) {
    FCaption = v;
    update();
}

void TSpiPngButton::SetCaptionOffset(int x, int y) {
    FCaptionOffsetX = x;
    FCaptionOffsetY = y;
    update();
}

void TSpiPngButton::SetFontQuality(TFontQuality v) {
    FFontQuality = v;
    update();
}

bool TSpiPngButton::HitTest(int x, int y) const {
    return PictureClaims(FSelectMode, PngListe(), FImageIndex, x, y);
}

QFont TSpiPngButton::CaptionFont() const {
    QFont captionFont = font();
    if (FStyleWeb) captionFont.setUnderline(FState == bstOver);
    ApplyFontQuality(captionFont, FFontQuality);
    return captionFont;
}

void TSpiPngButton::paintEvent(QPaintEvent*) {
    const TPNGObject* png = PictureAt(PngListe(), FImageIndex);
    // The button always takes the size of the picture it shows.
    if (png && !png->Empty() && size() != QSize(png->Width(), png->Height()))
        resize(png->Width(), png->Height());
    QPainter painter(this);
    if (png) png->Draw(painter, 0, 0);
    if (FCaption.isEmpty()) return;
    painter.setFont(CaptionFont());
    painter.setPen(isEnabled() ? palette().color(QPalette::Active, QPalette::WindowText)
                               : palette().color(QPalette::Disabled, QPalette::Text));
    const QFontMetrics metrics(painter.font());
    const int tw = metrics.horizontalAdvance(FCaption), th = metrics.height();
    painter.drawText(width() / 2 - tw / 2 + FCaptionOffsetX,
                     height() / 2 - th / 2 + FCaptionOffsetY + metrics.ascent(), FCaption);
}

// A press or release on a point the button does not claim goes to the widget beneath.
bool TSpiPngButton::ForwardBeneath(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    return !HitTest(at.x(), at.y()) && ForwardToWidgetBeneath(this, event);
}

bool TSpiPngButton::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        if (!FPressedOnMe && ForwardBeneath(static_cast<QMouseEvent*>(event))) return true;
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void TSpiPngButton::mousePressEvent(QMouseEvent* event) {
    if (!isEnabled()) return;
    FPressedOnMe = event->button() == Qt::LeftButton;
    if (FState != bstDown && event->button() == Qt::LeftButton) SetButtonState(bstDown);
    if (OnMouseDown)
        OnMouseDown(this, event->button(), event->position().toPoint().x(),
                    event->position().toPoint().y());
}

void TSpiPngButton::mouseReleaseEvent(QMouseEvent* event) {
    if (!isEnabled()) return;
    const bool click = FPressedOnMe && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton) FPressedOnMe = false;
    if (FState == bstDown) SetButtonState(FMouseInside ? bstOver : bstLeave);
    if (OnMouseUp)
        OnMouseUp(this, event->button(), event->position().toPoint().x(),
                  event->position().toPoint().y());
    if (click && OnClick) OnClick(this);
}

void TSpiPngButton::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    FMouseInside = true;
    if (!isEnabled()) return;
    if (FState != bstOver) SetButtonState(bstOver);
    if (OnMouseEnter) OnMouseEnter(this);
}

void TSpiPngButton::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    FMouseInside = false;
    if (!isEnabled()) return;
    if (FState != bstLeave) SetButtonState(bstLeave);
    if (OnMouseLeave) OnMouseLeave(this);
}

void TSpiPngButton::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::EnabledChange) return;
    if (isEnabled())
        SetButtonState(bstLeave);
    else if (FState != bstDisabled)
        SetButtonState(bstDisabled);
}
