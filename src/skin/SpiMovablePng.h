#pragma once

#include "SpiMovable.h"

#include <QPointer>

enum TDrawMode { dmNormal, dmStretch, dmAutoSize, dmTiled };

// A picture of a picture list chosen by index (IndexNormal, or IndexSelected while selected),
// drawn as is, stretched, sizing the control, or tiled.
class TSpiMovablePng : public TSpiMovable {
public:
    explicit TSpiMovablePng(QWidget* parent = nullptr);

    TSpiPngListe* PngListe() const { return FPngListe.data(); }
    void SetPngListe(TSpiPngListe* list);
    int IndexNormal() const { return FIndexNormal; }
    void SetIndexNormal(int v);
    int IndexSelected() const { return FIndexSelected; }
    void SetIndexSelected(int v);
    int ImageIndex() const { return FImageIndex; }
    TDrawMode DrawMode() const { return FDrawMode; }
    void SetDrawMode(TDrawMode v);
    TSelectMode SelectMode() const { return FSelectMode; }
    void SetSelectMode(TSelectMode v) { FSelectMode = v; }
    void SetSelected(bool v) override;
    bool HitTest(int x, int y) const override;
    // Where the tiles of a picture go in this control: each overlaps its neighbours by a pixel.
    std::vector<QPoint> TilePositions(int pictureWidth, int pictureHeight) const;

protected:
    bool IsSibling(const QWidget* other) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    int Checked(int v);
    void FitPicture();

    QPointer<TSpiPngListe> FPngListe;
    int FIndexNormal = 0, FIndexSelected = 0, FImageIndex = 0;
    TDrawMode FDrawMode = dmNormal;
    TSelectMode FSelectMode = smRectangle;
};
