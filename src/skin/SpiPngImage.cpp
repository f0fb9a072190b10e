/*
 * Shows a picture held by the control itself, and a second one in its place while selected. A
 * change of picture, selection or Autosize first lets FitPicture settle the size, then
 * UpdateOpacity compares that size with the picture shown. The order matters, because a picture
 * that covered the old size may not cover the new one.
 */
#include "SpiPngImage.h"

#include <QPaintEvent>
#include <QPainter>

TSpiPngImage::TSpiPngImage(QWidget* parent) : TSpiMovable(parent) {
    // Only FPngBitmap announces its changes; SetPngSelected therefore refits and repaints by
    // itself.
    FPngBitmap.OnChange = [this](TPNGObject*) { PngChanged(); };
}

void TSpiPngImage::PngChanged() {
    // This sizing happens without Autosize too; with it, FitPicture may then go on to the selected
    // picture's size.
    if (!FPngBitmap.Empty()) resize(FPngBitmap.Width(), FPngBitmap.Height());
    FitPicture();
    UpdateOpacity();
    update();
}

// With Autosize the control takes the size of the picture it shows, when that changes (never
// while painting: a resize there paints again).
void TSpiPngImage::FitPicture() {
    if (!FAutosize) return;
    const TPNGObject& png = ShowsSelectedPicture() ? FPngSelected : FPngBitmap;
    if (!png.Empty() && size() != QSize(png.Width(), png.Height()))
        resize(png.Width(), png.Height());
}

void TSpiPngImage::UpdateOpacity() {
    auto covers = [this](const TPNGObject& png) {
        // An opaque 100 by 40 picture on a 100 by 50 control leaves ten rows bare unless
        // stretched, so Qt must still paint beneath.
        return png.Opaque() && (FStretch || (png.Width() >= width() && png.Height() >= height()));
    };
    setAttribute(Qt::WA_OpaquePaintEvent,
                 covers(ShowsSelectedPicture() ? FPngSelected : FPngBitmap));
}

void TSpiPngImage::resizeEvent(QResizeEvent* event) {
    TSpiMovable::resizeEvent(event);
    UpdateOpacity();
}

void TSpiPngImage::SetPngBitmap(const TPNGObject& png) {
    FPngBitmap.Assign(&png); // announces the change, which sizes the control
    update();
}

void TSpiPngImage::SetPngSelected(const TPNGObject& png) {
    FPngSelected.Assign(&png);
    FitPicture();
    UpdateOpacity();
    update();
}

void TSpiPngImage::SetAutosize(bool v) {
    FAutosize = v;
    FitPicture();
    UpdateOpacity();
    update();
}

void TSpiPngImage::SetStretch(bool v) {
    FStretch = v;
    // HitTest reads pixels at unscaled coordinates, which a stretched picture no longer matches.
    if (v) FSelectMode = SMRectangle;
    UpdateOpacity();
    update();
}

void TSpiPngImage::SetShowSelected(TShowSelected v) {
    TSpiMovable::SetShowSelected(v);
    FitPicture();
    UpdateOpacity();
}

void TSpiPngImage::SetSelected(bool v) {
    FSelected = v;
    FitPicture();
    UpdateOpacity();
    update();
    SelectionChanged();
}

bool TSpiPngImage::HitTest(int x, int y) const {
    return FSelectMode == SMRectangle || FPngBitmap.Pixels(x, y) != 0xFFFFFF;
}

bool TSpiPngImage::IsSibling(const QWidget* other) const {
    return dynamic_cast<const TSpiPngImage*>(other) != nullptr;
}

void TSpiPngImage::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const TPNGObject& png = ShowsSelectedPicture() ? FPngSelected : FPngBitmap;
    if (!png.Empty()) {
        // Autosize wins over Stretch: the control already takes the picture's size.
        if (FStretch && !FAutosize) {
            png.StretchDraw(painter, rect());
        } else {
            png.Draw(painter, 0, 0);
        }
    }
    PaintCaptionAndFrame(painter, event->region());
}
