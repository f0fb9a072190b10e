#pragma once

#include "SpiLibs.h"

#include <QStaticText>

#include <functional>

enum TShowSelected { ssNone, ssFrame, ssBitmap, ssAll };

// The selection and moving that the picture controls share: a press with MovingKey selects the
// control alone, one with MultiSelectKey toggles it, and a drag with either moves it and every
// selected movable sibling (a control of the same class on the same parent).
class TSpiMovable : public QWidget {
public:
    using TNotify = std::function<void(TSpiMovable* Sender)>;
    using TMouse = std::function<void(TSpiMovable* Sender, Qt::MouseButton Button,
                                      TShiftState Shift, int X, int Y)>;

    explicit TSpiMovable(QWidget* parent = nullptr);

    bool Selected() const { return FSelected; }
    virtual void SetSelected(bool v) = 0;
    TShowSelected ShowSelected() const { return FShowSelected; }
    virtual void SetShowSelected(TShowSelected v);
    bool Movable() const { return FMovable; }
    void SetMovable(bool v) { FMovable = v; }
    bool Moving() const { return FMoving; }
    TShiftState MovingKey() const { return FMovingKey; }
    void SetMovingKey(TShiftState s);
    TShiftState MultiSelectKey() const { return FMultiSelectKey; }
    void SetMultiSelectKey(TShiftState s);
    // Off while a move is under way; the hint's text stays.
    bool ShowHint() const { return FShowHint; }
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& v);
    void SetCaptionOffset(int x, int y);
    // Where the caption's text is drawn (empty without a caption).
    QRect CaptionRect() const;
    void SetFontQuality(TFontQuality v);
    int GridStep = 1;
    bool KeepInParent = true;
    TColor SelectionColor = 0x0000FF; // red

    // The press, move and release of the selection rules; the mouse handlers call them with the
    // pointer's screen position.
    void Press(Qt::MouseButton button, TShiftState shift, QPoint local, QPoint screen);
    void Move(TShiftState shift, QPoint local, QPoint screen);
    void Release(Qt::MouseButton button, TShiftState shift, QPoint local, bool inside);

    TNotify OnClick, OnSelectChanged, OnPaint;
    TMouse OnMouseDown, OnMouseUp;
    std::function<void(TSpiMovable* Sender, TShiftState Shift, int X, int Y)> OnMouseMove;

protected:
    virtual bool IsSibling(const QWidget* other) const = 0;
    virtual bool HitTest(int x, int y) const = 0;
    // The caption, then the selection frame, then OnPaint: the end of every paint. The caption is
    // drawn only when it lies in `dirty`: a neighbour's repaint does not lay out its text again.
    void PaintCaptionAndFrame(QPainter& painter, const QRegion& dirty);
    void SelectionChanged();
    // Selected, and showing its selection by its picture rather than only by a frame.
    bool ShowsSelectedPicture() const {
        return FSelected && (FShowSelected == ssBitmap || FShowSelected == ssAll);
    }
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    TShowSelected FShowSelected = ssFrame;
    bool FSelected = false;

private:
    std::vector<TSpiMovable*> Siblings() const;

    bool FMoving = false;
    bool FMovable = false;
    TShiftState FMovingKey = ssLeft;
    TShiftState FMultiSelectKey = ssShift | ssLeft;
    QString FCaption;
    // The caption laid out once: the time display is repainted under the recording indicator
    // many times a second, and shaping its text each time costs more than drawing it.
    QStaticText FCaptionText;
    // The caption's measured size, for the text and font it was measured with.
    mutable QString FMeasuredCaption;
    mutable QFont FMeasuredFont;
    mutable QSize FCaptionSize;
    int FCaptionOffsetX = 0, FCaptionOffsetY = 0;
    TFontQuality FFontQuality = FQDefault;
    QPoint FDownPoint;
    QPoint FStart;
    bool FPressedOnMe = false;
    bool FClickFollows = false; // the press under way may end in a click
    TPassThrough FPassThrough;
    bool FShowHint = true;
};
