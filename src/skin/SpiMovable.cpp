#include "SpiMovable.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>

TSpiMovable::TSpiMovable(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground);
    resize(192, 192);
}

void TSpiMovable::SetShowSelected(TShowSelected v) {
    FShowSelected = v;
    update();
}

// A key set without a mouse button gets the left one.
void TSpiMovable::SetMovingKey(TShiftState s) {
    FMovingKey = s & (ssLeft | ssRight) ? s : s | ssLeft;
}

void TSpiMovable::SetMultiSelectKey(TShiftState s) {
    FMultiSelectKey = s & (ssLeft | ssRight) ? s : s | ssLeft;
}

void TSpiMovable::SetCaption(const QString& v) {
    if (v == FCaption) return; // set 40 times a second by the timer: repaint only on a change
    // Only the text's place changes: the old text's and the new one's.
    const QRect before = CaptionRect();
    FCaption = v;
    update(before.united(CaptionRect()));
}

void TSpiMovable::SetCaptionOffset(int x, int y) {
    FCaptionOffsetX = x;
    FCaptionOffsetY = y;
    update();
}

void TSpiMovable::SetFontQuality(TFontQuality v) {
    FFontQuality = v;
    update();
}

void TSpiMovable::SelectionChanged() {
    if (OnSelectChanged) OnSelectChanged(this);
}

std::vector<TSpiMovable*> TSpiMovable::Siblings() const {
    std::vector<TSpiMovable*> siblings;
    if (!parentWidget()) return {const_cast<TSpiMovable*>(this)};
    for (QObject* child : parentWidget()->children())
        if (auto* widget = qobject_cast<QWidget*>(child); widget && IsSibling(widget))
            siblings.push_back(static_cast<TSpiMovable*>(widget));
    return siblings;
}

void TSpiMovable::Press(Qt::MouseButton button, TShiftState shift, QPoint local, QPoint screen) {
    if (FMovable && (shift == FMultiSelectKey || shift == FMovingKey)) {
        FDownPoint = screen;
        for (TSpiMovable* sibling : Siblings()) {
            sibling->FStart = sibling->pos();
            sibling->FShowHint = false; // no hint while moving; the text is kept
        }
        if (shift == FMultiSelectKey) FMoving = true;
    }
    if (shift == FMovingKey) {
        if (!FSelected) {
            SetSelected(true);
            for (TSpiMovable* sibling : Siblings())
                if (sibling != this) sibling->SetSelected(false);
        }
    } else if (shift == FMultiSelectKey) {
        SetSelected(!FSelected);
    }
    if (OnMouseDown) OnMouseDown(this, button, shift, local.x(), local.y());
}

void TSpiMovable::Move(TShiftState shift, QPoint local, QPoint screen) {
    if (FMovable && (shift == FMovingKey || shift == FMultiSelectKey)) {
        const QPoint delta = screen - FDownPoint;
        for (TSpiMovable* c : Siblings()) {
            if (!c->FMovable || !(c->FSelected || c == this)) continue;
            int nx = c->FStart.x() + delta.x(), ny = c->FStart.y() + delta.y();
            if (c->GridStep != 1 && c->GridStep != 0) {
                nx = c->GridStep * (nx / c->GridStep);
                ny = c->GridStep * (ny / c->GridStep);
            }
            if (c->KeepInParent && c->parentWidget()) {
                nx = std::min(std::max(nx, 0), c->parentWidget()->width() - c->width());
                ny = std::min(std::max(ny, 0), c->parentWidget()->height() - c->height());
            }
            if (QPoint(nx, ny) != c->pos()) c->move(nx, ny);
        }
        FMoving = true;
    }
    if (OnMouseMove) OnMouseMove(this, shift, local.x(), local.y());
}

void TSpiMovable::Release(Qt::MouseButton button, TShiftState shift, QPoint local, bool inside) {
    // The click comes before the release, and not after a move or a multi-select press.
    if (button == Qt::LeftButton && inside && !FMoving && OnClick) OnClick(this);
    if (OnMouseUp) OnMouseUp(this, button, shift, local.x(), local.y());
    FMoving = false;
}

// A press on a point the control does not claim goes to the widget beneath, and so does the rest
// of that press; a hint waits while a move is under way.
bool TSpiMovable::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = mouse->position().toPoint();
        const bool claimed = FPressedOnMe || HitTest(at.x(), at.y());
        if (FPassThrough.Press(this, mouse, claimed)) return true;
        break;
    }
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
        if (FPassThrough.Follow(static_cast<QMouseEvent*>(event))) return true;
        break;
    case QEvent::ToolTip:
        // A move that never saw its release (the grab taken by a menu) hides no hint for good.
        if (!FShowHint && QGuiApplication::mouseButtons() == Qt::NoButton) FShowHint = true;
        if (!FShowHint) return true;
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void TSpiMovable::mousePressEvent(QMouseEvent* event) {
    FPressedOnMe = true;
    FClickFollows = event->button() == Qt::LeftButton;
    Press(event->button(), ShiftStateOf(event->modifiers(), event->buttons() | event->button()),
          event->position().toPoint(), event->globalPosition().toPoint());
}

// The second press of a double click: reported with ssDouble (so it selects nothing), and its
// release clicks nothing; Qt's default would take it for a plain press.
void TSpiMovable::mouseDoubleClickEvent(QMouseEvent* event) {
    FPressedOnMe = true;
    FClickFollows = false;
    Press(event->button(),
          ShiftStateOf(event->modifiers(), event->buttons() | event->button()) | ssDouble,
          event->position().toPoint(), event->globalPosition().toPoint());
}

void TSpiMovable::mouseMoveEvent(QMouseEvent* event) {
    Move(ShiftStateOf(event->modifiers(), event->buttons()), event->position().toPoint(),
         event->globalPosition().toPoint());
}

void TSpiMovable::mouseReleaseEvent(QMouseEvent* event) {
    // Only a release of a press of ours can click.
    const bool clickFollows = FPressedOnMe && FClickFollows;
    FPressedOnMe = FClickFollows = false;
    Release(event->button(), ShiftStateOf(event->modifiers(), event->buttons()),
            event->position().toPoint(),
            clickFollows && rect().contains(event->position().toPoint()));
    // The move is over: the hints of the controls show again.
    for (TSpiMovable* sibling : Siblings())
        sibling->FShowHint = true;
}

QRect TSpiMovable::CaptionRect() const {
    if (FCaption.isEmpty()) return {};
    QFont captionFont = font();
    ApplyFontQuality(captionFont, FFontQuality);
    if (FCaption != FMeasuredCaption || captionFont != FMeasuredFont) {
        const QFontMetrics metrics(captionFont);
        FCaptionSize = {metrics.horizontalAdvance(FCaption), metrics.height()};
        FMeasuredCaption = FCaption;
        FMeasuredFont = captionFont;
    }
    const QRect text(width() / 2 + FCaptionOffsetX - FCaptionSize.width() / 2,
                     height() / 2 + FCaptionOffsetY - FCaptionSize.height() / 2,
                     FCaptionSize.width(), FCaptionSize.height());
    // Glyphs may reach a little past their advance (italics, antialiasing).
    return text.adjusted(-2, 0, 2, 0);
}

void TSpiMovable::PaintCaptionAndFrame(QPainter& painter, const QRegion& dirty) {
    const QRect caption = CaptionRect();
    if (!FCaption.isEmpty() && dirty.intersects(caption)) {
        QFont captionFont = font();
        ApplyFontQuality(captionFont, FFontQuality);
        painter.setFont(captionFont);
        painter.setPen(palette().color(QPalette::Active, QPalette::WindowText));
        if (FCaptionText.text() != FCaption) FCaptionText.setText(FCaption);
        painter.drawStaticText(caption.topLeft() + QPoint(2, 0), FCaptionText);
    }
    if (FSelected && (FShowSelected == ssFrame || FShowSelected == ssAll)) {
        painter.setPen(QPen(ToQColor(SelectionColor), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(0, 0, width() - 1, height() - 1);
    }
    if (OnPaint) OnPaint(this);
}
