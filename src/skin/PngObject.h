#pragma once

#include <QImage>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

class QIODevice;
class QPainter;
class QRect;

// Raised for pictures that cannot be read: malformed or truncated data, a bad checksum.
class EInvalidGraphic : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A colour as 0x00BBGGRR.
using TColor = uint32_t;

enum TPNGTransparencyMode { ptmNone, ptmBit, ptmPartial };

// A PNG picture. Loading from a stream consumes exactly one PNG datastream, up to and including
// its IEND chunk, so pictures can be stored back to back with other data after each.
class TPNGObject {
public:
    TPNGObject() = default;
    TPNGObject(const TPNGObject& other);
    TPNGObject& operator=(const TPNGObject& other);

    // Raises EInvalidGraphic on malformed or truncated data; the picture is then unchanged.
    void LoadFromStream(QIODevice& stream);
    void LoadFromFile(const QString& fileName);
    // Writes one PNG datastream (8-bit RGBA when the picture has alpha).
    void SaveToStream(QIODevice& stream) const;
    void SaveToFile(const QString& fileName) const;
    // Deep copy; nullptr empties the picture.
    void Assign(const TPNGObject* source);
    void AssignImage(const QImage& image);

    int Width() const { return FImage.width(); }
    int Height() const { return FImage.height(); }
    bool Empty() const { return FImage.isNull(); }
    // Every pixel fully opaque: what it is drawn over never shows through.
    bool Opaque() const { return FOpaque; }
    const QImage& Image() const { return FImage; }

    // Blends the picture by its per-pixel alpha onto the painter's surface.
    void Draw(QPainter& painter, int x, int y) const;
    void StretchDraw(QPainter& painter, const QRect& rect) const;
    // The colour at (x, y), 0 outside the picture.
    TColor Pixels(int x, int y) const;
    TPNGTransparencyMode TransparencyMode() const { return FTransparency; }
    // One alpha byte per pixel of row y (0 transparent .. 255 opaque) for pictures with an alpha
    // channel (grey with alpha, RGBA); nullptr otherwise.
    const uint8_t* AlphaScanline(int y) const;

    std::function<void(TPNGObject* Sender)> OnChange;

private:
    void SetImage(QImage image, TPNGTransparencyMode mode);

    QImage FImage; // ARGB32, not premultiplied
    QImage FDrawn; // the same, premultiplied: what painting wants, without converting each time
    TPNGTransparencyMode FTransparency = ptmNone;
    bool FOpaque = false;
    std::vector<uint8_t> FAlpha; // rows of alpha bytes, for pictures with an alpha channel
};

// CRC-32 as PNG chunks use it.
uint32_t PngCrc32(const uint8_t* data, size_t size, uint32_t crc = 0);
