#pragma once

#include "FileIn.h"
#include "WMReader.h"

enum TChannelsNumber { cnMaxAvailable = 0, cnMonoOrStereo = 1, cn5dot1 = 2, cn7dot1 = 3 };

// The channel request a choice stands for: -1 the richest format, 0 the output's own, 6 or 8.
int32_t ChannelRequest(TChannelsNumber choice);

// A file source that decodes through the synchronous media reader.
class TWMIn : public TAuTaggedFileIn {
public:
    explicit TWMIn(std::string name = {});
    ~TWMIn() override;

    bool HighPrecision() const { return FWantHighPrecision; }
    void SetHighPrecision(bool v);
    TChannelsNumber OutputChannels() const { return FChannelChoice; }
    void SetOutputChannels(TChannelsNumber v);
    // Hundredths of a second, as the reader gives the file's duration.
    uint32_t Duration() const { return FDuration; }

protected:
    void OpenFile() override;
    void CloseFile() override;
    void DoGetData(void*& Buffer, uint32_t& Bytes) override;
    bool DoSeek(int64_t SampleNum) override;

private:
    void Reopen();

    TWMReader FReader;
    uint32_t FDuration = 0;
    bool FWantHighPrecision = false;
    TChannelsNumber FChannelChoice = cnMonoOrStereo;
};

// The MP3 file source.
class TMP3In : public TWMIn {
public:
    using TWMIn::TWMIn;
};
