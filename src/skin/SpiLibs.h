#pragma once

#include "SpiPngList.h"

#include <QColor>
#include <QPainter>
#include <QPointer>
#include <QWidget>

// How a control answers whether a point belongs to it.
enum TSelectMode { smRectangle, smOpaque, smPixel };
// How bars (the meter, the slider's track) lie, and how they are drawn.
enum TOrientation { orVertical, orHorizontal };
enum TLevelStyle { lsPlain, lsDash, lsCustom };

// Modifier keys and mouse buttons, compared as whole sets.
enum TShiftFlag : unsigned {
    ssShift = 1,
    ssAlt = 2,
    ssCtrl = 4,
    ssLeft = 8,
    ssRight = 16,
    ssMiddle = 32,
    ssDouble = 64
};
using TShiftState = unsigned;
TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);

// A colour of the stored form (0x00BBGGRR) as Qt's.
QColor ToQColor(TColor colour);
// The black lines of the dashed style, every 2 pixels across a bar of that size.
void DrawDashes(QPainter& painter, TOrientation orientation, int width, int height);
enum TFontQuality { FQDefault, FQNonAntialiased, FQAntialiased };

// The picture at `index` of `list`, nullptr for no list or an index outside it.
const TPNGObject* PictureAt(const TSpiPngListe* list, int index);
// The alpha byte at (x, y) of a picture with per-pixel alpha; 0 otherwise and outside it.
int AlphaAt(const TPNGObject& png, int x, int y);
// The hit test of the list-driven controls: a point they do not claim reaches what lies beneath.
bool PictureClaims(TSelectMode mode, const TSpiPngListe* list, int index, int x, int y);
// Applies a caption font quality.
void ApplyFontQuality(QFont& font, TFontQuality quality);
// How a control lets through a point it does not claim: the press goes to the widget beneath
// it (the window when there is none), and the rest of that press, its moves and its release,
// follows to the same widget wherever the pointer goes meanwhile, other buttons' presses included.
class TPassThrough {
public:
    // A press on the control: true when it was handed on (the point is not `claimed` and
    // something lies beneath, or a press handed on before is still under way).
    bool Press(QWidget* self, QMouseEvent* event, bool claimed);
    // A move or a release: true when it belongs to a press that was handed on.
    bool Follow(QMouseEvent* event);

private:
    QPointer<QWidget> FTarget;
    bool FActive = false;
};

// The base of the list-driven windowless controls: child widgets without a native window that
// paint over their parent. It holds the link to the picture list (dropped when the list is
// destroyed), checks picture indices and tracks a held mouse button.
class TSpiGraphicControl : public QWidget {
public:
    explicit TSpiGraphicControl(QWidget* parent = nullptr);

    TSpiPngListe* PngListe() const { return FPngListe.data(); }
    virtual void SetPngListe(TSpiPngListe* list);
    // Qt paints every widget double-buffered; the switch is kept for the stored form.
    bool FlickerFree() const { return FFlickerFree; }
    void SetFlickerFree(bool v) { FFlickerFree = v; }
    bool MouseIsDown() const { return FMouseIsDown; }
    // -1 when a list is set and `index` is outside it; repaints.
    int ValidateIndex(int index);

protected:
    // Qt sends no leave or enter while a button is held: a move across the edge stands for them.
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPointer<TSpiPngListe> FPngListe;
    bool FFlickerFree = true;
    bool FMouseIsDown = false;
    bool FPointerInside = false;
};
