#pragma once

#include <cstdint>

class TAuFileStream;

using HRESULT = int32_t;
constexpr HRESULT S_OK = 0;
constexpr HRESULT STREAM_FAIL = HRESULT(0xFFFFFFFF);

// The stream a media reader reads from: an IStream-shaped adapter over a stream it does not own.
// Offsets are 32-bit signed, as the adapter has always taken them: streams up to 2 GiB.
class TAudioStream {
public:
    explicit TAudioStream(TAuFileStream* wrapped) : FWrapped(wrapped) {}

    // S_OK when at least one byte moved, else STREAM_FAIL; the count goes to *done when given.
    HRESULT Read(void* buffer, uint32_t count, uint32_t* done);
    HRESULT Write(const void* buffer, uint32_t count, uint32_t* done);
    // Origin 0 start, 1 current, 2 end.
    HRESULT Seek(int64_t move, uint32_t origin, uint64_t* newPosition);
    // Only moves to that offset; the size stays.
    HRESULT SetSize(uint64_t newSize);
    HRESULT Stat(uint64_t* size);
    HRESULT CopyTo() { return STREAM_FAIL; }
    HRESULT Commit() { return STREAM_FAIL; }
    HRESULT Revert() { return STREAM_FAIL; }
    HRESULT LockRegion() { return STREAM_FAIL; }
    HRESULT UnlockRegion() { return STREAM_FAIL; }
    HRESULT Clone(TAudioStream** clone) {
        if (clone) *clone = nullptr;
        return STREAM_FAIL;
    }

private:
    TAuFileStream* FWrapped;
};
