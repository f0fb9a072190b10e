#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

// Where a capture device puts what it captures, from whatever thread it runs on.
class ICaptureTarget {
public:
    virtual ~ICaptureTarget() = default;
    virtual void Write(const void* data, size_t count) = 0;
    // `count` bytes of silence: a hole in what the device delivers.
    virtual void WriteSilence(size_t count, uint8_t silence) = 0;
};

// The capture ring: the device writes at its end, the reader copies from where it stopped. Both
// sides count every byte since the ring was made, so a reader that falls more than a ring behind
// knows exactly how much the device overwrote.
class TCaptureRing final : public ICaptureTarget {
public:
    explicit TCaptureRing(uint32_t size);

    uint32_t Size() const { return static_cast<uint32_t>(FBytes.size()); }
    // Producer side (the device's thread).
    void Write(const void* data, size_t count) override;
    void WriteSilence(size_t count, uint8_t silence) override;
    // Bytes written since the ring was made.
    uint64_t Written();
    // Where the next captured byte will go.
    uint32_t WritePosition();
    // The reader's side. Copies up to `count` bytes from the reader's count `readTotal` on and
    // advances it. When the writer has lapped the reader, the overwritten bytes are skipped first,
    // in whole frames of `frameBytes`, and added to `dropped`: old and new audio never mix.
    // Returns the bytes copied.
    uint32_t ReadFrom(uint64_t& readTotal, void* dest, uint32_t count, uint32_t frameBytes,
                      uint64_t& dropped);
    // Copies `count` bytes from ring offset `offset` on, wrapping at the end of the ring; `second`
    // receives the length of the part that wrapped (0 when the range did not wrap).
    void Read(uint32_t offset, void* dest, uint32_t count, uint32_t& second);

private:
    template <class Fill> void Put(size_t count, Fill fill);
    void CopyOut(uint32_t offset, void* dest, uint32_t count, uint32_t& second);

    std::mutex FLock;
    std::vector<uint8_t> FBytes;
    uint64_t FWritten = 0;
};
