/*
 * Draws a slider and turns mouse drags into positions on it. The gutter is its track: it prepares
 * a lit and an unlit image and converts a value into a pixel position, while the slider paints
 * parts of both images and lays the knob over them. A change of the track's size, style or colours
 * calls back into the slider, which centres the track and sets its position again. SetPosition is
 * where the value is clamped, the knob placed, a repaint requested and OnChange called.
 */
#include "SpiCursor.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

// With the default rounding mode a tie goes to the even hundredth: 0.125 becomes 0.12.
long double RoundToHundredths(long double x) {
    return std::nearbyint(x * 100) / 100;
}

} // namespace

void TSpiSliderLight::SetLightOn(TColor v) {
    FOn = v;
    if (OnChange) OnChange();
}

void TSpiSliderLight::SetLightOff(TColor v) {
    FOff = v;
    if (OnChange) OnChange();
}

TSpiGutter::TSpiGutter() {
    SetThickness(10);
    SetLength(192);
    FImagesExist = true;
    FMaxi = 6;
    FMini = -90;
    SetValue(-60);
    Rebuild();
}

// A length below 1 counts as 1, since PointerValue divides by the drawn length.
void TSpiGutter::SetLength(int v) {
    FLength = std::max(v, 1);
    (FOrientation == orVertical ? FDrawHeight : FDrawWidth) = FLength;
    Changed();
}

void TSpiGutter::SetThickness(int v) {
    FThickness = std::max(v, 1);
    (FOrientation == orHorizontal ? FDrawHeight : FDrawWidth) = FThickness;
    Changed();
}

// The orientation is stored first because both setters choose width or height by it: a vertical 10
// x 192 track becomes 192 x 10. OnChange runs three times on the way.
void TSpiGutter::SetOrientation(TOrientation v) {
    FOrientation = v;
    SetThickness(FThickness);
    SetLength(FLength);
    SetValue(FValue);
    Changed();
}

// A bound that would leave an empty range is refused, as SetValue divides by the range. OnChange
// is not called here: the slider's GutterChanged comes back to this method and would never end.
void TSpiGutter::SetMini(int v) {
    if (v >= FMaxi) return;
    FMini = v;
    Rebuild();
    SetValue(FValue);
}

void TSpiGutter::SetMaxi(int v) {
    if (v <= FMini) return;
    FMaxi = v;
    Rebuild();
    SetValue(FValue);
}

void TSpiGutter::SetLevelStyle(TLevelStyle v) {
    FLevelStyle = v;
    Rebuild();
    Changed();
}

// The level is counted in pixels from the end of the highest value. With length 192 and range -90
// to 6, the value -60 fills 192 * 30 / 96 = 60 pixels, so the level is 132. The value is not
// clamped here.
void TSpiGutter::SetValue(long double v) {
    FValue = v;
    const int length = FOrientation == orVertical ? FDrawHeight : FDrawWidth;
    FLevelPos = length - static_cast<int>(std::ceil(length * (v - FMini) / (FMaxi - FMini)));
}

void TSpiGutter::Changed() {
    if (FImagesExist) {
        Rebuild();
        SetValue(FValue);
    }
    if (OnChange) OnChange();
}

void TSpiGutter::Rebuild() {
    if (FLevelStyle == lsCustom || !FImagesExist) return;
    for (bool lit : {false, true}) {
        QImage& image = lit ? FOnImage : FOffImage;
        image = QImage(FDrawWidth, FDrawHeight, QImage::Format_RGB32);
        QPainter painter(&image);
        painter.fillRect(image.rect(), ToQColor(lit ? Colors.LightOn() : Colors.LightOff()));
        if (FLevelStyle == lsDash) DrawDashes(painter, FOrientation, FDrawWidth, FDrawHeight);
    }
}

TSpiCursor::TSpiCursor(QWidget* parent) : TSpiGraphicControl(parent) {
    // Moves without a button keep the drag's reference where the pointer is: without them, the
    // first drag would jump by wherever the pointer was last seen.
    setMouseTracking(true);
    resize(200, 32);
    FGutter.SetOrientation(orHorizontal);
    FGutter.SetLength(width() - 20);
    FGutter.SetThickness(4);
    FGutter.SetLevelStyle(lsPlain);
    // Connected after the track's first settings, so those do not run GutterChanged.
    FGutter.OnChange = [this] { GutterChanged(); };
    FGutter.Colors.OnChange = [this] { GutterChanged(); };
    FGutter.Left = 10;
    FGutter.Top = 14;
    SetMini(-90);
    SetMaxi(6);
    SetPosition(0);
    FLoading = false;
    FitTrack();
}

// OnChange runs on each call, even when the value stays the same, and a resize or a track change
// leads here too; it does not mean that the user moved the knob.
void TSpiCursor::SetPosition(long double x) {
    if (!FLoading) x = std::clamp<long double>(x, FMini, FMaxi);
    FPosition = x;
    FGutter.SetValue(FPosition);
    // In the horizontal case this is a distance from the right edge, which works because the track
    // is centred and its margins match. At width 200, with a track of 180 and range -90 to 6,
    // position 0 gives level 11 and knob 21, so the knob's centre is painted at 179, where the lit
    // part ends.
    FKnobPos = FGutter.LevelPos() + (FOrientation == orHorizontal ? FGutter.Left : FGutter.Top);
    update();
    if (OnChange) OnChange(this);
}

void TSpiCursor::SetMini(int v) {
    FGutter.SetMini(v);
    FMini = v; // kept even when the track refused it
    SetPosition(FPosition);
}

void TSpiCursor::SetMaxi(int v) {
    FGutter.SetMaxi(v);
    FMaxi = v;
    SetPosition(FPosition);
}

void TSpiCursor::SetOrientation(TOrientation v) {
    if (v == FOrientation) return;
    SetIndexBkGrnd(-1);
    SetIndexKnob(-1);
    // Read before the resize, which can lead to FitTrack and shrink them.
    const int thickness = FGutter.Thickness(), length = FGutter.Length();
    FOrientation = v;
    if (!FLoading) resize(height(), width());
    FGutter.SetOrientation(v);
    FGutter.SetThickness(thickness);
    FGutter.SetLength(length);
    FitTrack();
}

void TSpiCursor::GutterChanged() {
    CentreTrack();
    SetPosition(FPosition);
    // Setting the lower bound again also redraws the track's images, which a colour change needs:
    // it comes straight here without a Rebuild.
    SetMini(FMini);
    update();
}

void TSpiCursor::CentreTrack() {
    FGutter.Left = (width() - FGutter.DrawWidth()) / 2;
    FGutter.Top = (height() - FGutter.DrawHeight()) / 2;
}

// The track shrinks to fit the slider; it never grows.
void TSpiCursor::FitTrack() {
    if (parentWidget()) {
        const bool vertical = FOrientation == orVertical;
        const int across = vertical ? width() : height(), along = vertical ? height() : width();
        if (FGutter.Thickness() > across) FGutter.SetThickness(across);
        if (FGutter.Length() > along) FGutter.SetLength(along);
        CentreTrack();
        SetPosition(FPosition);
    }
    update();
}

// While FLoading is set, positions are stored unclamped. It is cleared before FitTrack, which,
// given a parent, sets the position again within the range.
void TSpiCursor::Loaded() {
    CentreTrack();
    FGutter.SetMini(FMini);
    FGutter.SetMaxi(FMaxi);
    FGutter.SetValue(FPosition);
    FLoading = false;
    FitTrack();
}

void TSpiCursor::resizeEvent(QResizeEvent* event) {
    TSpiGraphicControl::resizeEvent(event);
    FitTrack();
}

// Only differences between two results mean anything, as the coordinate is the screen's, not the
// track's. With 180 pixels for a range of 96, stInteger turns 500, 501 and 502 into 266, 267 and
// 267.
long double TSpiCursor::PointerValue(int screenCoordinate) const {
    const bool horizontal = FOrientation == orHorizontal;
    const int length = horizontal ? FGutter.DrawWidth() : FGutter.DrawHeight();
    const int range = FGutter.Maxi() - FGutter.Mini();
    return FStepType == stInteger ? static_cast<long double>((screenCoordinate * range) / length)
                                  : static_cast<long double>(screenCoordinate) * range / length;
}

void TSpiCursor::PointerMoved(int screenCoordinate, Qt::MouseButtons held) {
    const bool horizontal = FOrientation == orHorizontal;
    const long double b = PointerValue(screenCoordinate);
    if (MouseIsDown()) {
        if (held & Qt::RightButton) {
            // Fine steps of a tenth, whichever way the pointer went.
            long double step = 0;
            // Screen y grows downwards while a vertical slider's value grows upwards, hence the
            // opposite signs.
            if (b > FLastPointerValue) step = horizontal ? 0.1L : -0.1L;
            if (b < FLastPointerValue) step = horizontal ? -0.1L : 0.1L;
            if (step != 0) SetPosition(RoundToHundredths(FPosition + step));
        } else {
            const long double d = b - FLastPointerValue;
            long double next = horizontal ? FPosition + d : FPosition - d;
            if (FStepType == stFloat) next = RoundToHundredths(next);
            SetPosition(next);
        }
    }
    // Updated even when the position was clamped, so a pointer that went past the end moves the
    // knob as soon as it turns back.
    FLastPointerValue = b;
}

void TSpiCursor::mousePressEvent(QMouseEvent* event) {
    TSpiGraphicControl::mousePressEvent(event);
    // The pointer's place at the press is the drag's reference (the last move before the press
    // was there, or no move was seen at all); the press itself moves nothing.
    const QPoint screen = event->globalPosition().toPoint();
    FLastPointerValue = PointerValue(FOrientation == orHorizontal ? screen.x() : screen.y());
}

void TSpiCursor::mouseMoveEvent(QMouseEvent* event) {
    // Dragging reads the pointer's screen position: it keeps working when the window moves.
    const QPoint screen = event->globalPosition().toPoint();
    PointerMoved(FOrientation == orHorizontal ? screen.x() : screen.y(), event->buttons());
}

void TSpiCursor::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (const TPNGObject* background = PictureAt(PngListe(), FIndexBkGrnd))
        background->Draw(painter, (width() - background->Width()) / 2,
                         (height() - background->Height()) / 2);
    const int l = FGutter.Left, t = FGutter.Top, dw = FGutter.DrawWidth(),
              dh = FGutter.DrawHeight(), lp = FGutter.LevelPos();
    const TPNGObject* knob = PictureAt(PngListe(), FIndexKnob);
    if (FOrientation == orHorizontal) {
        painter.drawImage(QRect(l, t, dw, dh), FGutter.OffImage(), QRect(0, 0, dw, dh));
        painter.drawImage(QRect(l, t, dw - lp, dh), FGutter.OnImage(), QRect(0, 0, dw - lp, dh));
        if (knob)
            knob->Draw(painter, width() - (knob->Width() / 2 + FKnobPos),
                       (height() - knob->Height()) / 2);
    } else {
        // Source and target are cut at the same level, so a dash pattern stays in place as the
        // value changes.
        painter.drawImage(QRect(l, t, dw, lp), FGutter.OffImage(), QRect(0, 0, dw, lp));
        painter.drawImage(QRect(l, t + lp, dw, dh - lp), FGutter.OnImage(),
                          QRect(0, lp, dw, dh - lp));
        if (knob) knob->Draw(painter, (width() - knob->Width()) / 2, FKnobPos - knob->Height() / 2);
    }
    if (OnPaint) OnPaint(this);
}
