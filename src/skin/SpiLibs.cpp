/*
 * Shared helpers for the skin's controls: colour and shift-state conversion, dashes, hit tests on
 * pictures, mouse forwarding and a base control. A hit test such as PictureClaims can supply the
 * claimed answer that TPassThrough::Press takes. An unclaimed press opens a link to the widget
 * beneath, and Follow must then see the moves and releases until the last button is up.
 * TSpiGraphicControl keeps its own held-button flag from presses, releases and edge crossings.
 */
#include "SpiLibs.h"

#include <QApplication>
#include <QMouseEvent>

TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
    TShiftState s = 0;
    if (modifiers & Qt::ShiftModifier) s |= ssShift;
    if (modifiers & Qt::AltModifier) s |= ssAlt;
    if (modifiers & Qt::ControlModifier) s |= ssCtrl;
    if (buttons & Qt::LeftButton) s |= ssLeft;
    if (buttons & Qt::RightButton) s |= ssRight;
    if (buttons & Qt::MiddleButton) s |= ssMiddle;
    return s;
}

// The lowest byte is red: 0xFFFF00 gives red 0, green 255, blue 255, which is aqua.
QColor ToQColor(TColor colour) {
    return QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}

void DrawDashes(QPainter& painter, TOrientation orientation, int width, int height) {
    painter.setPen(QPen(Qt::black, 1));
    if (orientation == orVertical)
        for (int y = 0; y <= height; y += 2)
            painter.drawLine(0, y, width, y);
    else
        for (int x = 0; x <= width; x += 2)
            painter.drawLine(x, 0, x, height);
}

const TPNGObject* PictureAt(const TSpiPngListe* list, int index) {
    return list ? list->Png(index) : nullptr;
}

// A picture without per-pixel alpha yields 0 everywhere, so smOpaque claims none of its points.
int AlphaAt(const TPNGObject& png, int x, int y) {
    if (png.TransparencyMode() != ptmPartial || x < 0 || y < 0 || x >= png.Width() ||
        y >= png.Height())
        return 0;
    return png.AlphaScanline(y)[x];
}

bool PictureClaims(TSelectMode mode, const TSpiPngListe* list, int index, int x, int y) {
    if (mode == smRectangle) return true;
    const TPNGObject* png = PictureAt(list, index);
    // With no picture to test, the whole rectangle counts as claimed.
    if (!png) return true;
    if (mode == smOpaque) return AlphaAt(*png, x, y) > 128;
    // Pure black and pure white count as background; other colours are hits.
    const TColor colour = png->Pixels(x, y);
    return colour != 0x000000 && colour != 0xFFFFFF;
}

void ApplyFontQuality(QFont& font, TFontQuality quality) {
    if (quality == FQAntialiased) font.setStyleStrategy(QFont::PreferAntialias);
    if (quality == FQNonAntialiased) font.setStyleStrategy(QFont::NoAntialias);
}

namespace {

// The local position is recomputed because a widget reads it in its own coordinates. sendEvent
// returns after delivery, so the event can live on the stack.
void SendTo(QWidget* target, const QMouseEvent* event) {
    QMouseEvent forwarded(event->type(), target->mapFromGlobal(event->globalPosition()),
                          event->globalPosition(), event->button(), event->buttons(),
                          event->modifiers());
    QApplication::sendEvent(target, &forwarded);
}

} // namespace

bool TPassThrough::Press(QWidget* self, QMouseEvent* event, bool claimed) {
    if (!FActive) {
        if (claimed) return false;
        QWidget* top = self->window();
        const QPoint inTop = self->mapTo(top, event->position().toPoint());
        // childAt skips widgets that are transparent to the mouse, so for this one lookup the
        // control steps aside and the widget under it is found.
        self->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        QWidget* beneath = top->childAt(inTop);
        self->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        if (!beneath) beneath = top;
        // A control that is itself the window, with no child at that point, keeps the press.
        if (beneath == self) return false;
        FTarget = beneath;
        FActive = true;
    }
    // The target may have been destroyed meanwhile; the press still counts as handed on.
    if (FTarget) SendTo(FTarget, event);
    return true;
}

bool TPassThrough::Follow(QMouseEvent* event) {
    if (!FActive) return false;
    // buttons() no longer holds the released button: with left and right down, the first release
    // keeps the link and the second ends it.
    if (event->type() == QEvent::MouseButtonRelease && event->buttons() == Qt::NoButton)
        FActive = false;
    if (FTarget) SendTo(FTarget, event);
    return true;
}

TSpiGraphicControl::TSpiGraphicControl(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground);
}

void TSpiGraphicControl::SetPngListe(TSpiPngListe* list) {
    // QPointer forgets a list that is destroyed.
    FPngListe = list;
}

int TSpiGraphicControl::ValidateIndex(int index) {
    update();
    // Without a list the index is kept unchecked. With 4 pictures, 3 stays and 4 becomes -1.
    if (PngListe() && (index < 0 || index >= PngListe()->Count())) return -1;
    return index;
}

bool TSpiGraphicControl::event(QEvent* event) {
    if (event->type() == QEvent::MouseMove) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const bool inside = rect().contains(mouse->position().toPoint());
        // This runs before the move handler, which thus already sees the flag cleared. Coming back
        // inside does not set it again; that takes a new press.
        if (mouse->buttons() != Qt::NoButton && inside != FPointerInside) {
            // As the enter and leave notices do: a drag ends when the pointer crosses the edge.
            FPointerInside = inside;
            FMouseIsDown = false;
        }
    }
    return QWidget::event(event);
}

void TSpiGraphicControl::mousePressEvent(QMouseEvent* event) {
    FMouseIsDown = true;
    FPointerInside = true;
    QWidget::mousePressEvent(event);
}

void TSpiGraphicControl::mouseReleaseEvent(QMouseEvent* event) {
    FMouseIsDown = false;
    QWidget::mouseReleaseEvent(event);
}

void TSpiGraphicControl::enterEvent(QEnterEvent* event) {
    FPointerInside = true;
    FMouseIsDown = false;
    QWidget::enterEvent(event);
}

void TSpiGraphicControl::leaveEvent(QEvent* event) {
    FPointerInside = false;
    FMouseIsDown = false;
    QWidget::leaveEvent(event);
}
