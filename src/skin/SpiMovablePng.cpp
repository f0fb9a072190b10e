/*
 * Draws one picture out of a list, chosen by index, and keeps the control's size and mouse area in
 * step with it. The index setters store a checked index, copy the normal or the selected one into
 * FImageIndex, then refit and repaint. Painting and hit testing read only FImageIndex, so
 * SetSelected runs the matching setter again to switch pictures.
 */
#include "SpiMovablePng.h"

#include <QPaintEvent>
#include <QPainter>

TSpiMovablePng::TSpiMovablePng(QWidget* parent) : TSpiMovable(parent) {}

void TSpiMovablePng::SetPngListe(TSpiPngListe* list) {
    FPngListe = list;
    if (!list) FSelectMode = smRectangle;
    FitPicture();
    update();
}

// In dmAutoSize the control takes the size of the picture it shows, when that picture changes
// (never while painting: a resize there paints again).
void TSpiMovablePng::FitPicture() {
    if (FDrawMode != dmAutoSize) return;
    const TPNGObject* png = PictureAt(PngListe(), FImageIndex);
    if (png && !png->Empty() && size() != QSize(png->Width(), png->Height()))
        resize(png->Width(), png->Height());
}

// An index outside the list becomes -1 and the control takes every point.
int TSpiMovablePng::Checked(int v) {
    // Without a list there is no count to check against, so the index is kept as given.
    if (!PngListe() || (v >= 0 && v < PngListe()->Count())) return v;
    FSelectMode = smRectangle;
    return -1;
}

void TSpiMovablePng::SetIndexNormal(int v) {
    const int shown = FImageIndex;
    FIndexNormal = Checked(v);
    // The normal index is stored even while the selected picture shows; it comes up when
    // SetSelected(false) runs this setter again.
    if (FShowSelected == ssNone || FShowSelected == ssFrame || !FSelected)
        FImageIndex = FIndexNormal;
    if (FImageIndex == shown) return; // the indicator is set on every timer tick
    FitPicture();
    update();
}

void TSpiMovablePng::SetIndexSelected(int v) {
    FIndexSelected = Checked(v);
    if (ShowsSelectedPicture()) FImageIndex = FIndexSelected;
    FitPicture();
    update();
}

void TSpiMovablePng::SetDrawMode(TDrawMode v) {
    FDrawMode = v;
    // HitTest passes plain control coordinates, which match the picture's pixels only when it is
    // drawn once at its own size.
    if (!PictureAt(PngListe(), FImageIndex) || v == dmStretch || v == dmTiled)
        FSelectMode = smRectangle;
    FitPicture();
    update();
}

void TSpiMovablePng::SetSelected(bool v) {
    FSelected = v;
    if (ShowsSelectedPicture())
        SetIndexSelected(FIndexSelected);
    else
        SetIndexNormal(FIndexNormal);
    SelectionChanged();
}

bool TSpiMovablePng::HitTest(int x, int y) const {
    return PictureClaims(FSelectMode, PngListe(), FImageIndex, x, y);
}

bool TSpiMovablePng::IsSibling(const QWidget* other) const {
    return dynamic_cast<const TSpiMovablePng*>(other) != nullptr;
}

std::vector<QPoint> TSpiMovablePng::TilePositions(int pictureWidth, int pictureHeight) const {
    std::vector<QPoint> at;
    // A picture one pixel wide or high still advances by a pixel.
    const int stepX = std::max(pictureWidth - 1, 1), stepY = std::max(pictureHeight - 1, 1);
    // Column by column: a 10 by 10 picture in a 20 by 10 control steps by 9, giving x 0, 9, 18 and
    // y 0, 9, so six tiles.
    for (int x = 0; x < width(); x += stepX)
        for (int y = 0; y < height(); y += stepY)
            at.emplace_back(x, y);
    return at;
}

void TSpiMovablePng::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    if (const TPNGObject* png = PictureAt(PngListe(), FImageIndex)) {
        switch (FDrawMode) {
        case dmStretch:
            png->StretchDraw(painter, rect());
            break;
        case dmTiled:
            for (const QPoint& p : TilePositions(png->Width(), png->Height()))
                png->Draw(painter, p.x(), p.y());
            break;
        case dmNormal:
        case dmAutoSize:
            png->Draw(painter, 0, 0);
            break;
        }
    }
    // Outside the test above: the caption and frame are drawn even when there is no picture.
    PaintCaptionAndFrame(painter, event->region());
}
