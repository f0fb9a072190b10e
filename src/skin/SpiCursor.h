#pragma once

#include "SpiLibs.h"

#include <QImage>

#include <functional>

enum TStepType { stInteger, stFloat };

// The slider's colour pair: every write announces itself, even of the same colour.
class TSpiSliderLight {
public:
    TColor LightOn() const { return FOn; }
    TColor LightOff() const { return FOff; }
    void SetLightOn(TColor v);
    void SetLightOff(TColor v);
    std::function<void()> OnChange;

private:
    TColor FOn = 0xFFFF00;  // aqua
    TColor FOff = 0x000000; // black
};

// The slider's track: a bar lit below (or left of) its value and dark beyond.
class TSpiGutter {
public:
    TSpiGutter();

    TSpiSliderLight Colors;
    TLevelStyle LevelStyle() const { return FLevelStyle; }
    void SetLevelStyle(TLevelStyle v);
    int Thickness() const { return FThickness; }
    void SetThickness(int v);
    int Length() const { return FLength; }
    void SetLength(int v);
    TOrientation Orientation() const { return FOrientation; }
    void SetOrientation(TOrientation v);
    int Mini() const { return FMini; }
    void SetMini(int v);
    int Maxi() const { return FMaxi; }
    void SetMaxi(int v);
    long double Value() const { return FValue; }
    void SetValue(long double v);
    void Changed();

    int LevelPos() const { return FLevelPos; }
    int DrawWidth() const { return FDrawWidth; }
    int DrawHeight() const { return FDrawHeight; }
    const QImage& OnImage() const { return FOnImage; }
    const QImage& OffImage() const { return FOffImage; }
    int Left = 0, Top = 0;
    std::function<void()> OnChange;

private:
    void Rebuild();

    TLevelStyle FLevelStyle = lsPlain;
    int FThickness = 10, FLength = 192;
    TOrientation FOrientation = orVertical;
    int FMini = -90, FMaxi = 6;
    long double FValue = -60;
    int FLevelPos = 0;
    int FDrawWidth = 10, FDrawHeight = 192;
    bool FImagesExist = false;
    QImage FOnImage, FOffImage;
};

// A slider of a background picture, a track and a knob picture. Dragging anywhere moves the value
// with the pointer (it does not jump to the click); every write of Position raises OnChange.
class TSpiCursor : public TSpiGraphicControl {
public:
    using TNotify = std::function<void(TSpiCursor* Sender)>;

    explicit TSpiCursor(QWidget* parent = nullptr);

    long double Position() const { return FPosition; }
    void SetPosition(long double x);
    int Mini() const { return FMini; }
    void SetMini(int v);
    int Maxi() const { return FMaxi; }
    void SetMaxi(int v);
    TStepType StepType() const { return FStepType; }
    void SetStepType(TStepType v) { FStepType = v; }
    TOrientation Orientation() const { return FOrientation; }
    void SetOrientation(TOrientation v);
    int IndexBkGrnd() const { return FIndexBkGrnd; }
    void SetIndexBkGrnd(int v) { FIndexBkGrnd = ValidateIndex(v); }
    int IndexKnob() const { return FIndexKnob; }
    void SetIndexKnob(int v) { FIndexKnob = ValidateIndex(v); }
    int KnobPos() const { return FKnobPos; }
    TSpiGutter& Gutter() { return FGutter; }
    // Called once the stored properties are set: range, track and position brought in line.
    void Loaded();
    // Moves the value as the pointer at this screen position (x or y) asks.
    void PointerMoved(int screenCoordinate, Qt::MouseButtons held);

    TNotify OnChange, OnPaint;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    // The pointer's screen coordinate on the slider's scale.
    long double PointerValue(int screenCoordinate) const;
    void GutterChanged();
    void CentreTrack();
    void FitTrack();

    TSpiGutter FGutter;
    TStepType FStepType = stInteger;
    TOrientation FOrientation = orHorizontal;
    long double FLastPointerValue = 0;
    long double FPosition = 0;
    int FIndexBkGrnd = -1, FIndexKnob = -1;
    int FKnobPos = 0;
    int FMini = -90, FMaxi = 6;
    bool FLoading = true;
};
