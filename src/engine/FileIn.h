#pragma once

#include "APEv2Tags.h"
#include "AuFileStream.h"
#include "AuInput.h"
#include "Id3v1Tags.h"
#include "Id3v2Tags.h"

#include <memory>
#include <mutex>
#include <string>

// A source that reads from a byte stream, with a sample range, looping and seeking.
class TAuStreamedInput : public TAuInput {
public:
    using TAuInput::TAuInput;

    // A stream from outside is never freed by the source; nullptr returns to the source's own.
    virtual void SetStream(TAuFileStream* stream);
    // Counts DeliveredBytes against Size, and starts again from the range start when looping.
    void GetData(void*& Buffer, uint32_t& Bytes) override;

    int64_t StartSample() const { return FRangeStart; }
    void SetStartSample(int64_t v) { FRangeStart = v; }
    int64_t EndSample() const { return FRangeEnd; }
    void SetEndSample(int64_t v) { FRangeEnd = v; }

protected:
    // Positions an open source at an absolute sample frame.
    virtual bool DoSeek(int64_t SampleNum) = 0;

    std::unique_ptr<TAuFileStream> FOwnStream;
    TAuFileStream* FSourceStream = nullptr;
    bool FOutsideStream = false;
    bool FCanSeek = true;
    int64_t FRangeStart = 0;
    int64_t FRangeEnd = -1;
    bool FLooping = false;
    int64_t FFrameCount = 0;
};

// A streamed source over a named file.
class TAuFileIn : public TAuStreamedInput {
public:
    explicit TAuFileIn(std::string name = {});
    ~TAuFileIn() override;

    uint32_t InBitsPerSample() override;
    uint32_t InChannels() override;
    uint32_t InSampleRate() override;
    uint32_t TotalTime() override;
    int64_t TotalSamples() override;
    void Reset() override;
    void SetStream(TAuFileStream* stream) override;

    const std::string& FileName() const { return FFileName; }
    // Closes an open file, even for the same name; the empty name only closes.
    void SetFileName(const std::string& name);
    bool Loop() const { return FLooping; }
    void SetLoop(bool v) { FLooping = v; }

    // Whether the file holds audio this source can decode. An unreadable file answers False and
    // stays closed; a readable one stays open.
    bool Valid();
    // Before a run: where the next run starts. During a run: jumps there, counting from the start
    // of the range.
    bool Seek(int64_t SampleNum);

protected:
    void DoInit() override;
    void DoFlush() override;
    virtual void OpenFile() = 0;
    virtual void CloseFile() = 0;
    void ReleaseOwnStream();

    std::recursive_mutex FOpenLock;
    std::string FFileName;
    int32_t FOpenCount = 0;
    bool FAudioFound = false;
    uint32_t FBitsPerSample = 0, FSampleRate = 0, FChannels = 0;
};

class TAuTaggedFileIn : public TAuFileIn {
public:
    using TAuFileIn::TAuFileIn;

    const TId3v1Tags& Id3v1Tags() const { return FTagV1; }
    const TId3v2Tags& Id3v2Tags() const { return FTagV2; }
    const TAPEv2Tags& APEv2Tags() const { return FTagApe; }

protected:
    TId3v1Tags FTagV1;
    TId3v2Tags FTagV2;
    TAPEv2Tags FTagApe;
};
