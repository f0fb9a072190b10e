/*
 * Turns a level into a pixel position and shows it by joining slices of two prepared images.
 * SetLevel converts a linear amplitude to decibels and ends in SetDBValue, which stores the split
 * position and asks for a repaint only when it moved. Changes of zones, range, style, orientation
 * or size redraw the images through Rebuild. Positions count from the loud end, so a larger
 * position means a lower level.
 */
#include "SpiLevelMeter.h"

#include <QPainter>

#include <cmath>

namespace {

// Maps mini..maxi onto 0..length pixels, measured from the quiet end; maxi must differ from mini.
long double Fraction(int length, float value, int mini, int maxi) {
    const float d = value - float(mini);
    const auto r = static_cast<float>(maxi - mini);
    return static_cast<long double>(length) * d / r;
}

} // namespace

// Rounding the lit part up gives a level just above mini at least one pixel. With length 192 and
// range -90 to 6, -60 dB lights 192 * 30 / 96 = 60 pixels, so the result is 132.
int TSpiVuMeter::PositionCeil(int length, float value, int mini, int maxi) {
    return length - static_cast<int>(std::ceil(Fraction(length, value, mini, maxi)));
}

// Zone borders take the nearest pixel: on the same bar, -3 dB gives 192 - 174 = 18.
int TSpiVuMeter::PositionNearest(int length, float value, int mini, int maxi) {
    return length - static_cast<int>(std::nearbyint(Fraction(length, value, mini, maxi)));
}

TSpiVuMeter::TSpiVuMeter(QWidget* parent)
    : QWidget(parent), FMinLevel(std::pow(10.0f, -90 / 20.0f)), FMaxLevel(std::pow(10.0f, 0.3f)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setGeometry(0, 0, 10, 192);
    FImagesExist = true;
    SetDBWarning(-3);
    SetDBOver(0);
    SetDBValue(-60);
    Rebuild();
}

void TSpiVuMeter::SetLevel(float X) {
    // Written this way round so that NaN, which fails the comparison, also becomes 0.
    if (!(X > 0)) X = 0;
    if (X < FMinLevel)
        FDBValue = float(FMini);
    else if (X > FMaxLevel)
        FDBValue = float(FMaxi);
    else
        FDBValue = static_cast<float>(20.0 * std::log10(double(X)));
    SetDBValue(FDBValue);
}

void TSpiVuMeter::SetDBValue(float V) {
    FDBValue = V;
    const int shown = FLevelPos;
    FLevelPos = PositionCeil(Length(), V, FMini, FMaxi);
    // A level equal to FDBOver does not trip it. The latch is set before the call, so a handler
    // that feeds in another level is not called again.
    if (FDBValue > FDBOver && !FOverloadLatched) {
        FOverloadLatched = true; // once in the meter's life
        if (OnOverload) OnOverload(this);
    }
    if (FLevelPos != shown) update(); // fed 40 times a second: repaint only what moves
}

void TSpiVuMeter::SetDBWarning(float V) {
    FDBWarning = V;
    FWarningPos = PositionNearest(Length(), V, FMini, FMaxi);
    Rebuild();
    update();
}

void TSpiVuMeter::SetDBOver(float V) {
    FDBOver = V;
    FOverPos = PositionNearest(Length(), V, FMini, FMaxi);
    Rebuild();
    update();
}

void TSpiVuMeter::SetMini(int V) {
    // An empty or reversed range is ignored, as Fraction divides by maxi - mini.
    if (V >= FMaxi) return;
    FMini = V;
    FMinLevel = std::pow(10.0f, float(V) / 20.0f);
    Refresh();
}

void TSpiVuMeter::SetMaxi(int V) {
    if (V <= FMini) return;
    FMaxi = V;
    FMaxLevel = std::pow(10.0f, float(V) / 20.0f);
    Refresh();
}

void TSpiVuMeter::SetOrientation(TOrientation V) {
    if (V != FOrientation) {
        FImagesExist = false; // the swap below is not a user's resize
        resize(height(), width());
        FImagesExist = true;
        FOrientation = V;
        Rebuild();
    }
    FOrientation = V;
    Refresh();
}

void TSpiVuMeter::SetLevelStyle(TLevelStyle V) {
    FLevelStyle = V;
    Rebuild();
    update();
}

void TSpiVuMeter::Loaded() {
    if (FOrientation != orHorizontal) return;
    // Posing as vertical makes SetOrientation see a change and swap the sides, 10 x 192 becoming
    // 192 x 10. A second call would swap them back.
    FOrientation = orVertical;
    SetOrientation(orHorizontal);
}

void TSpiVuMeter::Refresh() {
    Rebuild();
    // Length or range may have changed, so the stored decibel values are turned into pixels again.
    SetDBWarning(FDBWarning);
    SetDBOver(FDBOver);
    SetDBValue(FDBValue);
    update();
}

void TSpiVuMeter::resizeEvent(QResizeEvent* event) {
    if (FImagesExist) Refresh();
    QWidget::resizeEvent(event);
}

void TSpiVuMeter::DrawBar(QImage& image, bool lit) const {
    auto pick = [lit](const TSpiLight& light) {
        return ToQColor(lit ? light.LightOn : light.LightOff);
    };
    const int w = width(), h = height();
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, w, h), pick(ColorNormal));
    if (FOrientation == orVertical) {
        painter.fillRect(QRect(QPoint(0, 0), QPoint(w - 1, FWarningPos - 1)), pick(ColorWarning));
        // Drawn after the warning zone, which starts from the same end and would otherwise cover
        // it.
        painter.fillRect(QRect(QPoint(0, 0), QPoint(w - 1, FOverPos - 1)), pick(ColorOver));
    } else {
        painter.fillRect(QRect(QPoint(w - FWarningPos, 0), QPoint(w - 1, h - 1)),
                         pick(ColorWarning));
        painter.fillRect(QRect(QPoint(w - FOverPos, 0), QPoint(w - 1, h - 1)), pick(ColorOver));
    }
    if (FLevelStyle == lsDash) DrawDashes(painter, FOrientation, w, h);
}

void TSpiVuMeter::Rebuild() {
    // lsCustom keeps the images it had; an empty size would give a null image that cannot be
    // painted on.
    if (FLevelStyle == lsCustom || width() <= 0 || height() <= 0) return;
    FOffImage = QImage(size(), QImage::Format_RGB32);
    FOnImage = QImage(size(), QImage::Format_RGB32);
    DrawBar(FOffImage, false);
    DrawBar(FOnImage, true);
}

void TSpiVuMeter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int w = width(), h = height();
    if (FOrientation == orVertical) {
        // The parts meet at FLevelPos: at 132 of 192, rows 0 to 131 come out dark and 132 to 191
        // lit.
        const QRect dark(0, 0, w, FLevelPos), lit(0, FLevelPos, w, h - FLevelPos);
        painter.drawImage(dark, FOffImage, dark);
        painter.drawImage(lit, FOnImage, lit);
    } else {
        const QRect dark(w - FLevelPos, 0, FLevelPos, h), lit(0, 0, w - FLevelPos, h);
        painter.drawImage(dark, FOffImage, dark);
        painter.drawImage(lit, FOnImage, lit);
    }
    if (OnPaint) OnPaint(this);
}
