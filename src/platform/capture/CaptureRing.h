#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

// The capture ring: the device writes at its end, the reader copies from its own read offset.
// When the reader falls more than a ring behind, the oldest audio is overwritten.
class TCaptureRing {
public:
    explicit TCaptureRing(uint32_t size);

    uint32_t Size() const { return static_cast<uint32_t>(FBytes.size()); }
    // Producer side (the device's thread).
    void Write(const void* data, size_t count);
    void WriteSilence(size_t count, uint8_t silence);
    // Where the next captured byte will go: the end of the data that is safe to read.
    uint32_t WritePosition();
    // Copies `count` bytes from `offset` on, wrapping at the end of the ring; `second` receives
    // the length of the part that wrapped (0 when the range did not wrap).
    void Read(uint32_t offset, void* dest, uint32_t count, uint32_t& second);

private:
    template <class Fill> void Put(size_t count, Fill fill);

    std::mutex FLock;
    std::vector<uint8_t> FBytes;
    uint32_t FWritePosition = 0;
};
