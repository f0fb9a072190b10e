#pragma once

#include "SyncReader.h"

class TAuFileStream;

// One synchronous reader and its state.
struct TWMReader {
    std::unique_ptr<TAudioStream> AudioStream;
    std::unique_ptr<ISyncReader> Reader; // none when creating or opening it failed
    const uint8_t* Sample = nullptr;     // the sample being handed out
    uint32_t SampleLength = 0;
    uint32_t SampleOffset = 0;
    uint16_t StreamNumber = 0;
    uint32_t OutputNumber = 0;
    bool HasAudio = false;
    bool IsProtected = false;
    int32_t Channels = 0;
    uint32_t SampleRate = 0;
    int32_t BitsPerSample = 0;
    int64_t Duration100ns = 0;
};

// Channels: 0 the output's own channel count and rate, -1 the richest format, 6 or 8 speakers.
// `exactDuration` false: the duration is estimated, without reading the whole file.
void WMReaderOpen(TWMReader& r, TAuFileStream* stream, bool highPrecision, int32_t channels,
                  bool exactDuration = true);
// Hundredths of a second, rounded to even.
uint32_t WMReaderDuration(const TWMReader& r);
void WMReaderFormat(const TWMReader& r, uint16_t& channels, uint16_t& bitsPerSample,
                    uint32_t& sampleRate);
std::string WMReaderAttribute(TWMReader& r, const std::string& name);
void WMReaderSeek(TWMReader& r, uint32_t hundredths);
void WMReaderRead(TWMReader& r, void*& buffer, uint32_t& bytes);
void WMReaderClose(TWMReader& r);
