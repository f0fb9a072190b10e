// Arbitrary bytes as a stored picture list: a clear error or a list, never a crash.
#include "SpiPngList.h"

#include <QBuffer>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TSpiPngListe list;
    try {
        list.LoadFromStream(buffer);
    } catch (const std::exception&) {
    }
    for (int i = 0; i < list.Count(); ++i)
        (void)list.Png(i)->Pixels(0, 0);
    return 0;
}
