/*
 * Loads, saves and paints PNG pictures. A load gathers one datastream chunk by chunk, checking
 * signature, lengths and checksums, and only then lets Qt decode the bytes. Loading and assigning
 * both end in SetImage, which derives the premultiplied copy, the opaque flag and the alpha rows
 * from the new pixels and then calls OnChange.
 */
#include "PngObject.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>

#include <array>
#include <cstring>

namespace {

constexpr uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

uint32_t BigEndian32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Reads exactly `count` bytes or raises: a datastream that stops early is truncated.
void ReadExactly(QIODevice& stream, QByteArray& into, qint64 count) {
    constexpr qint64 Piece = 64 * 1024; // never trust a length for one big allocation
    // Memory grows only as data really arrives: 150000 bytes are read as 65536, 65536 and 18928.
    while (count > 0) {
        const qint64 want = std::min(count, Piece);
        const QByteArray part = stream.read(want);
        if (part.size() != want) throw EInvalidGraphic("PNG datastream is truncated");
        into.append(part);
        count -= want;
    }
}

} // namespace

// The checksum is inverted on entry and again on return, so a result can be passed back as `crc`
// to go on with the next block of the same data.
uint32_t PngCrc32(const uint8_t* data, size_t size, uint32_t crc) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            // Eight single-bit steps, lowest bit first. For n = 128, seven shifts leave 1 and the
            // eighth step gives 0xEDB88320.
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// OnChange is not copied: the new picture starts without a listener.
TPNGObject::TPNGObject(const TPNGObject& other)
    : FImage(other.FImage.copy()), FDrawn(other.FDrawn), FTransparency(other.FTransparency),
      FOpaque(other.FOpaque), FAlpha(other.FAlpha) {}

TPNGObject& TPNGObject::operator=(const TPNGObject& other) {
    if (this != &other) Assign(&other);
    return *this;
}

// The image must be ARGB32 or null, because its rows are read as QRgb below.
void TPNGObject::SetImage(QImage image, TPNGTransparencyMode mode) {
    FImage = std::move(image);
    FDrawn = FImage.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    FTransparency = mode;
    FOpaque = !FImage.isNull();
    for (int y = 0; FOpaque && y < FImage.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(FImage.constScanLine(y));
        for (int x = 0; FOpaque && x < FImage.width(); ++x)
            FOpaque = qAlpha(row[x]) == 255;
    }
    FAlpha.clear();
    if (mode == ptmPartial) {
        FAlpha.resize(size_t(FImage.width()) * size_t(FImage.height()));
        for (int y = 0; y < FImage.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(FImage.constScanLine(y));
            for (int x = 0; x < FImage.width(); ++x)
                FAlpha[size_t(y) * size_t(FImage.width()) + size_t(x)] =
                    static_cast<uint8_t>(qAlpha(row[x]));
        }
    }
    // Called last, so that a listener finds the picture and all that is derived from it already in
    // agreement.
    if (OnChange) OnChange(this);
}

// The picture is replaced only by the last statement, so an exception before it leaves the old one
// in place, although the stream has moved on.
void TPNGObject::LoadFromStream(QIODevice& stream) {
    QByteArray png;
    ReadExactly(stream, png, 8);
    if (std::memcmp(png.constData(), Signature, 8) != 0)
        throw EInvalidGraphic("not a PNG datastream");
    bool sawHeader = false, sawEnd = false;
    int colourType = -1;
    bool transparencyChunk = false;
    while (!sawEnd) {
        const qsizetype chunkStart = png.size();
        ReadExactly(stream, png, 8);
        const auto* head = reinterpret_cast<const uint8_t*>(png.constData() + chunkStart);
        const uint32_t length = BigEndian32(head);
        if (length > 0x7FFFFFFFu) throw EInvalidGraphic("PNG chunk length out of range");
        const std::string type(reinterpret_cast<const char*>(head + 4), 4);
        ReadExactly(stream, png, qint64(length) + 4);
        // Taken again from the offset: appending the chunk's body may have moved the buffer, and
        // `head` with it.
        const auto* chunk = reinterpret_cast<const uint8_t*>(png.constData() + chunkStart);
        const uint32_t stored = BigEndian32(chunk + 8 + length);
        // The checksum covers the type and the data but not the length field: 17 bytes for a
        // header of 13.
        if (PngCrc32(chunk + 4, size_t(length) + 4) != stored)
            throw EInvalidGraphic("PNG chunk " + type + " has a bad checksum");
        if (!sawHeader) {
            if (type != "IHDR" || length != 13) throw EInvalidGraphic("PNG header missing");
            sawHeader = true;
            // The colour type follows width (4 bytes), height (4) and bit depth (1) in the
            // header's data.
            colourType = chunk[8 + 9];
        } else if (type == "tRNS") {
            transparencyChunk = true;
        } else if (type == "IEND") {
            sawEnd = true;
        }
    }
    QImage image;
    if (!image.loadFromData(png, "PNG") || image.isNull())
        throw EInvalidGraphic("PNG image data cannot be decoded");
    // Types 4 and 6 carry an alpha channel. A tRNS chunk counts as ptmBit whatever alpha values it
    // holds, so AlphaScanline then gives nullptr, while drawing still uses the pixels' alpha.
    const TPNGTransparencyMode mode = colourType == 4 || colourType == 6 ? ptmPartial
                                      : transparencyChunk                ? ptmBit
                                                                         : ptmNone;
    SetImage(image.convertToFormat(QImage::Format_ARGB32), mode);
}

void TPNGObject::LoadFromFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) throw EInvalidGraphic(file.errorString().toStdString());
    LoadFromStream(file);
}

void TPNGObject::SaveToStream(QIODevice& stream) const {
    if (!FImage.save(&stream, "PNG")) throw EInvalidGraphic("PNG picture cannot be written");
}

void TPNGObject::SaveToFile(const QString& fileName) const {
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EInvalidGraphic(file.errorString().toStdString());
    SaveToStream(file);
}

void TPNGObject::Assign(const TPNGObject* source) {
    if (!source) {
        SetImage(QImage(), ptmNone);
        return;
    }
    SetImage(source->FImage.copy(), source->FTransparency);
}

// The image's format decides the mode, not its pixels: a fully opaque image in a format with alpha
// becomes ptmPartial, and Opaque() is still true.
void TPNGObject::AssignImage(const QImage& image) {
    SetImage(image.convertToFormat(QImage::Format_ARGB32),
             image.hasAlphaChannel() ? ptmPartial : ptmNone);
}

void TPNGObject::Draw(QPainter& painter, int x, int y) const {
    if (!Empty()) painter.drawImage(x, y, FDrawn);
}

void TPNGObject::StretchDraw(QPainter& painter, const QRect& rect) const {
    if (!Empty()) painter.drawImage(rect, FDrawn);
}

// Red goes in the lowest byte and alpha is dropped: red 255, green 128, blue 0 gives 0x000080FF.
TColor TPNGObject::Pixels(int x, int y) const {
    if (!FImage.valid(x, y)) return 0;
    const QRgb rgb = FImage.pixel(x, y);
    return TColor(qRed(rgb)) | TColor(qGreen(rgb)) << 8 | TColor(qBlue(rgb)) << 16;
}

// The row stays valid only until the picture is next changed.
const uint8_t* TPNGObject::AlphaScanline(int y) const {
    if (FAlpha.empty() || y < 0 || y >= FImage.height()) return nullptr;
    return FAlpha.data() + size_t(y) * size_t(FImage.width());
}
