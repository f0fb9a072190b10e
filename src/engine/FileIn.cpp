/*
 * Feeds audio blocks from a stream or named file, counting delivered bytes against the size to
 * find the end. GetData does this under the source lock and, when looping, restarts the source.
 * The format queries open the file on demand, DoInit turns the format and sample range into a
 * frame size and byte limit, and DoFlush closes the file. Changing the name or stream closes the
 * file first.
 */
#include "FileIn.h"

#include "AuException.h"

#include <cmath>

void TAuStreamedInput::SetStream(TAuFileStream* stream) {
    FSourceStream = stream;
    FOutsideStream = stream != nullptr;
}

void TAuStreamedInput::GetData(void*& Buffer, uint32_t& Bytes) {
    std::lock_guard lock(SourceLock());
    const uint32_t requested = Bytes;
    if (Exhausted()) {
        Buffer = nullptr;
        Bytes = 0;
        return;
    }
    DoGetData(Buffer, Bytes);
    if (Bytes == 0) {
        SetExhausted(true);
    } else {
        AddDeliveredBytes(Bytes);
        // A size of zero or less sets no limit; then only an empty read ends the source.
        const int64_t size = Size();
        if (size > 0 && DeliveredBytes() >= size) {
            SetExhausted(true);
            if (DeliveredBytes() > size) {
                // Trims data past the end: with size 1000, 900 bytes delivered and a block of 200,
                // the count reaches 1100, so Bytes drops to 100 and the count to 1000.
                Bytes -= static_cast<uint32_t>(DeliveredBytes() - size);
                SetDeliveredBytes(size);
            }
        }
    }
    if (Exhausted() && FLooping) {
        SetExhausted(false);
        if (FCanSeek) {
            DoSeek(FRangeStart);
        } else {
            Flush();
            Init();
        }
        SetDeliveredBytes(0);
        // The first read overwrote Bytes, so the caller's request is restored.
        Bytes = requested;
        DoGetData(Buffer, Bytes);
        if (Bytes == 0) {
            SetExhausted(true);
        } else {
            AddDeliveredBytes(Bytes);
            if (Size() > 0 && DeliveredBytes() >= Size()) SetExhausted(true);
        }
    }
}

TAuFileIn::TAuFileIn(std::string name) : TAuStreamedInput(std::move(name)) {}

TAuFileIn::~TAuFileIn() = default;

void TAuFileIn::ReleaseOwnStream() {
    FOwnStream.reset();
    // An outside stream stays attached; a pointer to the stream just freed must not.
    if (!FOutsideStream) FSourceStream = nullptr;
}

uint32_t TAuFileIn::InBitsPerSample() {
    OpenFile();
    return FBitsPerSample;
}

uint32_t TAuFileIn::InChannels() {
    OpenFile();
    return FChannels;
}

uint32_t TAuFileIn::InSampleRate() {
    OpenFile();
    return FSampleRate;
}

uint32_t TAuFileIn::TotalTime() {
    OpenFile();
    if (FSampleRate == 0 || FChannels == 0 || FBitsPerSample == 0) return 0;
    // 44100 Hz, 2 channels and 16 bits give 176400 bytes a second, so 1764000 bytes last 10
    // seconds.
    const double second = double(FSampleRate) * FChannels * (FBitsPerSample / 8);
    // Fewer than 8 bits per sample makes the integer division zero.
    if (second == 0) return 0;
    return static_cast<uint32_t>(std::nearbyint(static_cast<double>(Size()) / second));
}

// Answers -1 when the size or format is unknown, and stores the result in FFrameCount, which Seek
// uses as its upper limit.
int64_t TAuFileIn::TotalSamples() {
    OpenFile();
    const int64_t frameBytes = (int64_t(FChannels) * FBitsPerSample) / 8;
    FFrameCount = Size() > 0 && frameBytes > 0 ? Size() / frameBytes : -1;
    return FFrameCount;
}

void TAuFileIn::Reset() {
    TAuStreamedInput::Reset();
    FOpenCount = 0;
}

void TAuFileIn::SetStream(TAuFileStream* stream) {
    CloseFile();
    TAuStreamedInput::SetStream(stream);
}

void TAuFileIn::SetFileName(const std::string& name) {
    CloseFile();
    FFileName = name;
}

bool TAuFileIn::Valid() {
    if (!FOutsideStream && FFileName.empty()) return FAudioFound;
    try {
        OpenFile();
    } catch (...) {
        FAudioFound = false;
    }
    if (FAudioFound) return true;
    // A non-zero count means the file was opened and needs CloseFile; otherwise only the own
    // stream is dropped. Errors while closing are swallowed so the answer is still false.
    if (FOpenCount != 0) {
        try {
            CloseFile();
        } catch (...) {
        }
    } else {
        ReleaseOwnStream();
    }
    return false;
}

bool TAuFileIn::Seek(int64_t SampleNum) {
    if (!FCanSeek) return false;
    // A frame count of 0 means nothing has been counted yet, so no upper limit applies.
    if (FFrameCount != 0 && SampleNum > FFrameCount) return false;
    std::lock_guard lock(SourceLock());
    if (!Active()) {
        FRangeStart = SampleNum;
        SetDeliveredBytes(SampleNum * FFrameBytes);
        FRangeEnd = -1;
        return true;
    }
    try {
        // With a range starting at 1000, seeking to 500 goes to frame 1500, while the delivered
        // count covers 500 frames only.
        const bool result = DoSeek(SampleNum + FRangeStart);
        SetDeliveredBytes(SampleNum * FFrameBytes);
        return result;
    } catch (...) {
        return false;
    }
}

void TAuFileIn::DoInit() {
    if (Active()) throw EAuException("The component is Busy");
    if (!FOutsideStream && FFileName.empty()) throw EAuException("The file name is not assigned");
    SetActive(true);
    SetDeliveredBytes(0);
    OpenFile();
    FFrameBytes = static_cast<uint16_t>((FChannels * FBitsPerSample) / 8);
    // A file without a usable format has no frames to count.
    if (FFrameBytes == 0) throw EAuException("The file holds no audio that can be decoded");
    FFrameCount = Size() / FFrameBytes;
    if (FRangeStart > 0) {
        DoSeek(FRangeStart);
        SetDeliveredBytes(0);
    }
    if (FRangeStart > 0 || FRangeEnd != -1) {
        if (FRangeEnd > FFrameCount) FRangeEnd = -1;
        // The range end is inclusive: 100 to 199 gives 100 frames, or 400 bytes at 4 bytes per
        // frame.
        FFrameCount = (FRangeEnd == -1 ? FFrameCount : FRangeEnd) - FRangeStart + 1;
        SetSize(FFrameCount * FFrameBytes);
    }
    FBlockPos = 1;
    FBlockEnd = 0;
}

void TAuFileIn::DoFlush() {
    CloseFile();
    // A range holds for one run and must be set again for the next.
    FRangeStart = 0;
    FRangeEnd = -1;
    SetActive(false);
}
