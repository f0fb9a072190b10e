#pragma once

// The synchronous media reader the file sources decode with: outputs with a major type and a
// list of PCM formats, output settings, decoded samples handed out as buffers, header attributes,
// and positioning by time. Files are read by the MPEG audio reader on libmpg123; tests install
// readers of their own.

#include "AudioStream.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

constexpr HRESULT NS_E_PROTECTED_CONTENT = HRESULT(0xC00D0BBD);
constexpr HRESULT E_FAIL = HRESULT(0x80004005);

struct TWaveFormat {
    uint16_t Channels = 0;
    uint32_t SamplesPerSec = 0;
    uint16_t BitsPerSample = 0;
};

struct TOutputFormat {
    bool IsWaveFormatEx = true;
    TWaveFormat Format;
};

// A header attribute: "Duration" is a 64-bit count of 100-ns units, texts are UTF-8.
using TAttribute = std::variant<uint64_t, std::string>;

class ISyncReader {
public:
    virtual ~ISyncReader() = default;
    // Before OpenStream: whether the "Duration" attribute must be exact, which reads every frame
    // header of the file (long on a slow disk or a network folder), or may be estimated from the
    // start of the file (an Info header, or the size and the first frame). Exact unless told.
    virtual void SetExactDuration(bool exact) { (void)exact; }
    virtual HRESULT OpenStream(TAudioStream& stream) = 0;
    virtual HRESULT GetOutputCount(uint32_t& count) = 0;
    virtual bool OutputIsAudio(uint32_t output) = 0;
    virtual TWaveFormat CurrentFormat(uint32_t output) = 0;
    virtual uint32_t FormatCount(uint32_t output) = 0;
    virtual TOutputFormat Format(uint32_t output, uint32_t index) = 0;
    virtual HRESULT SetOutputSetting(uint32_t output, const std::string& name, int32_t value) = 0;
    virtual HRESULT SetOutputFormat(uint32_t output, uint32_t index) = 0;
    virtual uint16_t StreamNumberForOutput(uint32_t output) = 0;
    // Asks for decoded samples; NS_E_PROTECTED_CONTENT for protected content.
    virtual HRESULT SetReadStreamSamples(uint16_t stream) = 0;
    virtual std::optional<TAttribute> Attribute(const std::string& name) = 0;
    // The next decoded sample: a buffer valid until the next call; false at the end.
    virtual bool GetNextSample(uint16_t stream, const uint8_t*& buffer, uint32_t& length) = 0;
    // Reads from that time on (100-ns units) to the end.
    virtual HRESULT SetRange(uint64_t start100ns) = 0;
    virtual void Close() = 0;
};

// Creates the reader for a file: the MPEG audio reader unless a test installed a factory.
std::unique_ptr<ISyncReader> WMCreateSyncReader();
void SetSyncReaderFactory(std::function<std::unique_ptr<ISyncReader>()> factory);
std::unique_ptr<ISyncReader> CreateMpegAudioReader();
