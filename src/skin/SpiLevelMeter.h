#pragma once

#include "SpiLibs.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <functional>

// A lit and a dark colour (0x00BBGGRR).
struct TSpiLight {
    TColor LightOn;
    TColor LightOff;
};

// A bar meter in decibels between Mini and Maxi with normal, warning and over zones. It keeps the
// bar drawn fully lit and fully dark, and paints by copying the lit image below the level and the
// dark one above it.
class TSpiVuMeter : public QWidget {
public:
    using TNotify = std::function<void(TSpiVuMeter* Sender)>;

    explicit TSpiVuMeter(QWidget* parent = nullptr);

    // A linear amplitude, full scale 1.0; nothing above 0 (or not a number) shows Mini.
    void SetLevel(float X);
    float DBValue() const { return FDBValue; }
    void SetDBValue(float V);
    float DBWarning() const { return FDBWarning; }
    void SetDBWarning(float V);
    float DBOver() const { return FDBOver; }
    void SetDBOver(float V);
    int Mini() const { return FMini; }
    void SetMini(int V);
    int Maxi() const { return FMaxi; }
    void SetMaxi(int V);
    TOrientation Orientation() const { return FOrientation; }
    void SetOrientation(TOrientation V);
    TLevelStyle LevelStyle() const { return FLevelStyle; }
    void SetLevelStyle(TLevelStyle V);
    // Called once the stored properties are set: restores the size of a horizontal meter.
    void Loaded();

    int LevelPos() const { return FLevelPos; }
    int WarningPos() const { return FWarningPos; }
    int OverPos() const { return FOverPos; }
    bool OverloadLatched() const { return FOverloadLatched; }
    const QImage& OnImage() const { return FOnImage; }
    const QImage& OffImage() const { return FOffImage; }

    TSpiLight ColorNormal{0xFFFF00, 0x808000};  // aqua, teal
    TSpiLight ColorWarning{0x00FFFF, 0x008080}; // yellow, olive
    TSpiLight ColorOver{0x0000FF, 0x000080};    // red, maroon
    TNotify OnPaint, OnOverload;

    // Position of a level: pixels from the top (vertical) or the right end (horizontal).
    static int PositionCeil(int length, float value, int mini, int maxi);
    static int PositionNearest(int length, float value, int mini, int maxi);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Rebuild();
    void Refresh();
    void DrawBar(QImage& image, bool lit) const;
    int Length() const { return FOrientation == orVertical ? height() : width(); }

    int FMini = -90, FMaxi = 6;
    float FMinLevel, FMaxLevel;
    float FDBValue = -60, FDBWarning = -3, FDBOver = 0;
    TOrientation FOrientation = orVertical;
    TLevelStyle FLevelStyle = lsDash;
    int FLevelPos = 0, FWarningPos = 0, FOverPos = 0;
    bool FOverloadLatched = false;
    bool FImagesExist = false;
    QImage FOnImage, FOffImage;
};
