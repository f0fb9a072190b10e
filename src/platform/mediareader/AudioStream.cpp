/*
 * Lets a reader use the wrapped stream through status codes: whatever it throws is caught here and
 * becomes a failure code, a zero count or, in Stat, a size of zero.
 */
#include "AudioStream.h"

#include "AuFileStream.h"

HRESULT TAudioStream::Read(void* buffer, uint32_t count, uint32_t* done) {
    int64_t got = 0;
    try {
        got = FWrapped->Read(buffer, count);
    } catch (...) {
        got = 0;
    }
    if (done) *done = static_cast<uint32_t>(got);
    // No bytes counts as failure, so the end of the stream and a read error look alike; the MPEG
    // reader's buffer stops refilling on either.
    return got > 0 ? S_OK : STREAM_FAIL;
}

HRESULT TAudioStream::Write(const void* buffer, uint32_t count, uint32_t* done) {
    // WriteBuffer is taken as all or nothing: the full count is reported unless it throws.
    uint32_t put = count;
    try {
        FWrapped->WriteBuffer(buffer, count);
    } catch (...) {
        put = 0;
    }
    if (done) *done = put;
    return put > 0 ? S_OK : STREAM_FAIL;
}

HRESULT TAudioStream::Seek(int64_t move, uint32_t origin, uint64_t* newPosition) {
    const auto from = origin == 0   ? TAuFileStream::soBeginning
                      : origin == 1 ? TAuFileStream::soCurrent
                                    : TAuFileStream::soEnd;
    int64_t position = 0;
    try {
        position = FWrapped->Seek(static_cast<int32_t>(move), from);
    } catch (...) {
        return STREAM_FAIL;
    }
    if (newPosition) *newPosition = static_cast<uint64_t>(position);
    return S_OK;
}

HRESULT TAudioStream::SetSize(uint64_t newSize) {
    Seek(static_cast<int64_t>(newSize), 0, nullptr);
    return S_OK;
}

HRESULT TAudioStream::Stat(uint64_t* size) {
    try {
        *size = static_cast<uint64_t>(FWrapped->Size());
    } catch (...) {
        *size = 0;
    }
    return S_OK;
}
