#pragma once

#include "SpiMovable.h"

// A picture the control owns (PngBitmap), or a second one (PngSelected) while selected, with a
// centred caption. Assigning PngBitmap sizes the control to it.
class TSpiPngImage : public TSpiMovable {
public:
    enum TSelectModeImage { SMRectangle, SMBmp };

    explicit TSpiPngImage(QWidget* parent = nullptr);

    const TPNGObject& PngBitmap() const { return FPngBitmap; }
    void SetPngBitmap(const TPNGObject& png);
    const TPNGObject& PngSelected() const { return FPngSelected; }
    void SetPngSelected(const TPNGObject& png);
    bool Autosize() const { return FAutosize; }
    void SetAutosize(bool v);
    bool Stretch() const { return FStretch; }
    void SetStretch(bool v);
    TSelectModeImage SelectMode() const { return FSelectMode; }
    void SetSelectMode(TSelectModeImage v) { FSelectMode = v; }
    void SetSelected(bool v) override;
    void SetShowSelected(TShowSelected v) override;
    bool HitTest(int x, int y) const override;

protected:
    bool IsSibling(const QWidget* other) const override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void PngChanged();
    void FitPicture();
    // A fully opaque picture over the whole control hides what lies beneath: Qt then need not
    // paint it first (the time display is repainted many times a second while recording).
    void UpdateOpacity();

    TPNGObject FPngBitmap, FPngSelected;
    bool FAutosize = false, FStretch = false;
    TSelectModeImage FSelectMode = SMRectangle;
};
