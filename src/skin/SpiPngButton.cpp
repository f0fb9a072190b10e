#include "SpiPngButton.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

TSpiPngButton::TSpiPngButton(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true); // mouse moves are reported with no button held too
    resize(48, 48);
}

void TSpiPngButton::SetPngListe(TSpiPngListe* list) {
    FPngListe = list;
    SetButtonState(FState); // the index stored before there was a list is checked now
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
    // The button always takes the size of the picture it shows.
    const TPNGObject* png = PictureAt(PngListe(), FImageIndex);
    if (png && !png->Empty()) resize(png->Width(), png->Height());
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

void TSpiPngButton::SetColor(TColor v) {
    FColor = v;
    update();
}

void TSpiPngButton::SetTransparent(bool v) {
    FTransparent = v;
    update();
}

void TSpiPngButton::SetTransparentColor(TColor v) {
    FTransparentColor = v;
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

// A press on a point the button does not claim goes to the widget beneath, and with it the rest
// of that press (its release), wherever it happens.
bool TSpiPngButton::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = mouse->position().toPoint();
        // A second button pressed while the first is held belongs to the first one's press.
        const bool first = mouse->buttons() == mouse->button();
        if (FPassThrough.Press(this, mouse, !first || HitTest(at.x(), at.y()))) return true;
        break;
    }
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
        if (FPassThrough.Follow(static_cast<QMouseEvent*>(event))) return true;
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void TSpiPngButton::Press(QMouseEvent* event, bool clickFollows) {
    if (!isEnabled()) return;
    if (event->button() == Qt::LeftButton) FPressedOnMe = clickFollows;
    if (FState != bstDown && event->button() == Qt::LeftButton) SetButtonState(bstDown);
    if (OnMouseDown)
        OnMouseDown(this, event->button(), event->position().toPoint().x(),
                    event->position().toPoint().y());
}

void TSpiPngButton::mousePressEvent(QMouseEvent* event) {
    Press(event, true);
}

// Qt's default would handle the second press of a double click as a plain press, and its release
// would click a second time.
void TSpiPngButton::mouseDoubleClickEvent(QMouseEvent* event) {
    Press(event, false);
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

void TSpiPngButton::mouseMoveEvent(QMouseEvent* event) {
    // With a button held, Qt sends neither leave nor enter: the pointer's place tells them.
    if (event->buttons() != Qt::NoButton) {
        const bool inside = rect().contains(event->position().toPoint());
        if (inside && !FMouseInside) PointerEntered();
        if (!inside && FMouseInside) PointerLeft();
    }
    if (isEnabled() && OnMouseMove)
        OnMouseMove(this, ShiftStateOf(event->modifiers(), event->buttons()),
                    event->position().toPoint().x(), event->position().toPoint().y());
}

void TSpiPngButton::wheelEvent(QWheelEvent* event) {
    const TMouseWheel& handler = event->angleDelta().y() > 0 ? OnMouseWheelUp : OnMouseWheelDown;
    bool handled = false;
    if (isEnabled() && handler && event->angleDelta().y() != 0)
        handler(this, ShiftStateOf(event->modifiers(), event->buttons()),
                event->position().toPoint(), handled);
    event->setAccepted(handled);
}

void TSpiPngButton::PointerEntered() {
    FMouseInside = true;
    if (!isEnabled()) return;
    if (FState != bstOver) SetButtonState(bstOver);
    if (OnMouseEnter) OnMouseEnter(this);
}

void TSpiPngButton::PointerLeft() {
    FMouseInside = false;
    if (!isEnabled()) return;
    if (FState != bstLeave) SetButtonState(bstLeave);
    if (OnMouseLeave) OnMouseLeave(this);
}

// Qt also sends a leave (or an enter) when a held button is released elsewhere: the notice
// was given already.
void TSpiPngButton::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    if (!FMouseInside) PointerEntered();
}

void TSpiPngButton::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (FMouseInside) PointerLeft();
}

void TSpiPngButton::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::EnabledChange) return;
    if (isEnabled())
        SetButtonState(bstLeave);
    else if (FState != bstDisabled)
        SetButtonState(bstDisabled);
}
