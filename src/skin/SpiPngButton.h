#pragma once

#include "SpiLibs.h"

#include <functional>

enum TPngButtonState { bstLeave = 0, bstOver = 1, bstDown = 2, bstDisabled = 3 };

// A push button drawn from PNG pictures: one picture index per state (mouse away, over, pressed,
// disabled) and an optional caption. It takes the size of the picture it shows. Points it does
// not claim (SelectMode) reach the widget beneath it.
//
// Qt holds the mouse for the widget a button was pressed on and sends it no enter or leave
// meanwhile: the button tells them itself from where the pointer goes, as the original
// framework's notices did. A double click is one click: its second press shows the button down
// and is reported, but its release clicks nothing.
class TSpiPngButton : public QWidget {
public:
    using TNotify = std::function<void(TSpiPngButton* Sender)>;
    using TMouse = std::function<void(TSpiPngButton* Sender, Qt::MouseButton Button, int X, int Y)>;
    using TMouseMove = std::function<void(TSpiPngButton* Sender, TShiftState Shift, int X, int Y)>;
    using TMouseWheel = std::function<void(TSpiPngButton* Sender, TShiftState Shift,
                                           QPoint MousePos, bool& Handled)>;

    explicit TSpiPngButton(QWidget* parent = nullptr);

    TSpiPngListe* PngListe() const { return FPngListe.data(); }
    void SetPngListe(TSpiPngListe* list);
    int IndexLeave() const { return FIndex[bstLeave]; }
    int IndexOver() const { return FIndex[bstOver]; }
    int IndexDown() const { return FIndex[bstDown]; }
    int IndexDisabled() const { return FIndex[bstDisabled]; }
    void SetIndexLeave(int v) { SetStateIndex(bstLeave, v); }
    void SetIndexOver(int v) { SetStateIndex(bstOver, v); }
    void SetIndexDown(int v) { SetStateIndex(bstDown, v); }
    void SetIndexDisabled(int v) { SetStateIndex(bstDisabled, v); }
    TPngButtonState State() const { return FState; }
    int ImageIndex() const { return FImageIndex; }
    // Shows that picture, and takes its size.
    void SetImageIndex(int index);
    bool MouseInside() const { return FMouseInside; }

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& v);
    void SetCaptionOffset(int x, int y);
    void SetFontQuality(TFontQuality v);
    TSelectMode SelectMode() const { return FSelectMode; }
    void SetSelectMode(TSelectMode v) { FSelectMode = v; }
    bool StyleWeb() const { return FStyleWeb; }
    void SetStyleWeb(bool v) { FStyleWeb = v; }
    // Kept for the stored form; the drawing does not use them.
    TColor Color() const { return FColor; }
    void SetColor(TColor v);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool v);
    TColor TransparentColor() const { return FTransparentColor; }
    void SetTransparentColor(TColor v);

    // Whether the point (in the button's coordinates) belongs to the button.
    bool HitTest(int x, int y) const;
    // The caption's font as the next paint uses it (underline, grey when disabled, quality).
    QFont CaptionFont() const;

    TNotify OnClick, OnMouseEnter, OnMouseLeave;
    TMouse OnMouseDown, OnMouseUp;
    TMouseMove OnMouseMove;
    TMouseWheel OnMouseWheelUp, OnMouseWheelDown;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void SetButtonState(TPngButtonState state);
    void SetStateIndex(TPngButtonState state, int index);
    void Press(QMouseEvent* event, bool clickFollows);
    void PointerEntered();
    void PointerLeft();

    QPointer<TSpiPngListe> FPngListe;
    int FIndex[4] = {0, 0, 0, 0};
    TPngButtonState FState = bstLeave;
    int FImageIndex = 0;
    bool FMouseInside = false;
    bool FPressedOnMe = false; // a left press whose release may click
    TPassThrough FPassThrough;
    QString FCaption;
    int FCaptionOffsetX = 0, FCaptionOffsetY = 0;
    TFontQuality FFontQuality = FQDefault;
    TSelectMode FSelectMode = smRectangle;
    bool FStyleWeb = false;
    TColor FColor = 0xF0F0F0; // the button face
    bool FTransparent = false;
    TColor FTransparentColor = 0xFFFFFF;
};
