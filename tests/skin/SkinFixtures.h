#pragma once

#include "PngObject.h"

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
