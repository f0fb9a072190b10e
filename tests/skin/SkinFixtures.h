#pragma once

#include "PngObject.h"
#include "SpiLevelMeter.h"

#include <QBuffer>
#include <QColor>
#include <QImage>

// A small RGBA picture of one colour and alpha.
inline TPNGObject SolidPng(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    TPNGObject png;
    png.AssignImage(image);
    return png;
}

inline QByteArray PngBytes(const TPNGObject& png) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    png.SaveToStream(buffer);
    return buffer.data();
}

// A meter set up like the main window's: 4 x 48, -35 to 3 dB, warning -6, over -1, plain grey
// zones. Colours are stored blue-green-red: 0x8E9799 is red 153, green 151, blue 142.
inline void MakeMainWindowMeter(TSpiVuMeter& meter) {
    meter.resize(4, 48);
    meter.SetMini(-35);
    meter.SetMaxi(3);
    meter.SetDBWarning(-6);
    meter.SetDBOver(-1);
    meter.SetLevelStyle(lsPlain);
    meter.ColorNormal = meter.ColorWarning = {0x8E9799, 0xB7CAC7};
    meter.ColorOver = {0x0000FF, 0xB7CAC7};
}
