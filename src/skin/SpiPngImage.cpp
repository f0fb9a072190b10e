#include "SpiPngImage.h"

#include <QPaintEvent>
#include <QPainter>

TSpiPngImage::TSpiPngImage(QWidget* parent) : TSpiMovable(parent) {
    FPngBitmap.OnChange = [this](TPNGObject*) { PngChanged(); };
}

void TSpiPngImage::PngChanged() {
    if (!FPngBitmap.Empty()) resize(FPngBitmap.Width(), FPngBitmap.Height());
    UpdateOpacity();
    update();
}

void TSpiPngImage::UpdateOpacity() {
    auto covers = [this](const TPNGObject& png) {
        return png.Opaque() && (FStretch || (png.Width() >= width() && png.Height() >= height()));
    };
    const bool selectedShows = FSelected && (FShowSelected == ssBitmap || FShowSelected == ssAll);
    setAttribute(Qt::WA_OpaquePaintEvent, covers(selectedShows ? FPngSelected : FPngBitmap));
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
    UpdateOpacity();
    update();
}

void TSpiPngImage::SetAutosize(bool v) {
    FAutosize = v;
    update();
}

void TSpiPngImage::SetStretch(bool v) {
    FStretch = v;
    if (v) FSelectMode = SMRectangle;
    UpdateOpacity();
    update();
}

void TSpiPngImage::SetShowSelected(TShowSelected v) {
    TSpiMovable::SetShowSelected(v);
    UpdateOpacity();
}

void TSpiPngImage::SetSelected(bool v) {
    FSelected = v;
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
    const bool showSelected = FSelected && (FShowSelected == ssBitmap || FShowSelected == ssAll);
    const TPNGObject& png = showSelected ? FPngSelected : FPngBitmap;
    if (!png.Empty()) {
        if (FAutosize) {
            if (size() != QSize(png.Width(), png.Height())) resize(png.Width(), png.Height());
            png.Draw(painter, 0, 0);
        } else if (FStretch) {
            png.StretchDraw(painter, rect());
        } else {
            png.Draw(painter, 0, 0);
        }
    }
    PaintCaptionAndFrame(painter, event->region());
}
