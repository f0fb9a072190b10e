/*
 * Drives one synchronous reader over a caller's stream, with everything it knows kept in
 * TWMReader. Opening comes first: it creates the reader, picks an audio output and format, and
 * notes the stream number and duration that later calls rely on. Reads then hand out slices of the
 * current decoded sample and fetch another once it is used up. The slices point into the reader's
 * own buffer, so a caller must finish with one before reading on.
 */
#include "WMReader.h"

#include <cmath>

namespace {

// May run several times in one search; the last format accepted is the one that stays set. The bit
// depth stored here is also the floor for later candidates.
void Accept(TWMReader& r, uint32_t output, uint32_t index, const TWaveFormat& f) {
    r.HasAudio = true;
    r.OutputNumber = output;
    r.BitsPerSample = f.BitsPerSample;
    r.Reader->SetOutputFormat(output, index);
}

void ChooseFormat(TWMReader& r, uint32_t output, bool highPrecision, int32_t channels) {
    ISyncReader& reader = *r.Reader;
    reader.SetOutputSetting(output, "EnableDiscreteOutput", highPrecision ? -1 : 0);
    if (channels == 0) {
        const TWaveFormat current = reader.CurrentFormat(output);
        r.SampleRate = current.SamplesPerSec;
        r.Channels = current.Channels;
        for (uint32_t i = 0; i < reader.FormatCount(output); ++i) {
            const TOutputFormat f = reader.Format(output, i);
            // Rate and channels must equal the output's current ones while the depth may only
            // rise: depths of 16, 24, 16 end on the 24-bit entry.
            if (f.IsWaveFormatEx && f.Format.BitsPerSample >= r.BitsPerSample &&
                f.Format.SamplesPerSec == r.SampleRate && f.Format.Channels == r.Channels)
                Accept(r, output, i, f.Format);
        }
        return;
    }
    if (channels > 2) reader.SetOutputSetting(output, "SpeakerConfig", channels);
    for (uint32_t i = 0; i < reader.FormatCount(output); ++i) {
        const TOutputFormat f = reader.Format(output, i);
        if (!f.IsWaveFormatEx) continue;
        // A negative request takes a format only if it is no lower in all three values than the
        // last one taken. After 2 channels at 48000 Hz, one with 6 channels at 44100 Hz is passed
        // over.
        const bool wanted =
            (channels > 0 && f.Format.Channels == channels) ||
            (channels < 0 && f.Format.Channels >= r.Channels &&
             f.Format.SamplesPerSec >= r.SampleRate && f.Format.BitsPerSample >= r.BitsPerSample);
        if (wanted) {
            Accept(r, output, i, f.Format);
            r.Channels = f.Format.Channels;
            r.SampleRate = f.Format.SamplesPerSec;
        }
    }
}

} // namespace

void WMReaderOpen(TWMReader& r, TAuFileStream* stream, bool highPrecision, int32_t channels,
                  bool exactDuration) {
    r = TWMReader{};
    r.Reader = WMCreateSyncReader();
    if (!r.Reader) return;
    // Has to precede OpenStream, which is where the MPEG reader decides whether to scan every
    // frame.
    r.Reader->SetExactDuration(exactDuration);
    r.AudioStream = std::make_unique<TAudioStream>(stream);
    if (r.Reader->OpenStream(*r.AudioStream) != S_OK) {
        // A second try 30 bytes in, past a header some files carry in front.
        r.AudioStream->Seek(30, 0, nullptr);
        // The MPEG reader begins at the stream's current position, so this try starts at byte 30.
        // The seek is absolute because the first try may have moved the stream.
        if (r.Reader->OpenStream(*r.AudioStream) != S_OK) {
            r.Reader.reset();
            r.AudioStream.reset();
            return;
        }
    }
    uint32_t outputs = 0;
    if (r.Reader->GetOutputCount(outputs) != S_OK) {
        r.Reader.reset();
        r.AudioStream.reset();
        return;
    }
    for (uint32_t i = 0; i < outputs; ++i)
        if (r.Reader->OutputIsAudio(i)) ChooseFormat(r, i, highPrecision, channels);
    if (!r.HasAudio) return;
    r.StreamNumber = r.Reader->StreamNumberForOutput(r.OutputNumber);
    r.IsProtected = r.Reader->SetReadStreamSamples(r.StreamNumber) == NS_E_PROTECTED_CONTENT;
    const auto duration = r.Reader->Attribute("Duration");
    r.Duration100ns = duration && std::holds_alternative<uint64_t>(*duration)
                          ? static_cast<int64_t>(std::get<uint64_t>(*duration))
                          : 0;
}

uint32_t WMReaderDuration(const TWMReader& r) {
    // 100000 units of 100 ns make a hundredth. In the default rounding mode 250000 gives 2 and
    // 350000 gives 4.
    return static_cast<uint32_t>(std::nearbyint(static_cast<double>(r.Duration100ns) / 100000.0));
}

void WMReaderFormat(const TWMReader& r, uint16_t& channels, uint16_t& bitsPerSample,
                    uint32_t& sampleRate) {
    channels = static_cast<uint16_t>(r.Channels);
    bitsPerSample = static_cast<uint16_t>(r.BitsPerSample);
    sampleRate = r.SampleRate;
}

std::string WMReaderAttribute(TWMReader& r, const std::string& name) {
    // Attributes are read once a format was chosen, as through the reader's header interface.
    if (!r.Reader || !r.HasAudio) return {};
    const auto value = r.Reader->Attribute(name);
    if (!value || !std::holds_alternative<std::string>(*value)) return {};
    return std::get<std::string>(*value);
}

void WMReaderSeek(TWMReader& r, uint32_t hundredths) {
    // Widened before multiplying: in 32 bits the product would overflow from 42950 hundredths,
    // about seven minutes.
    if (r.Reader) r.Reader->SetRange(uint64_t(hundredths) * 100000);
}

// On entry `bytes` is the most the caller wants, on return what it got; a null buffer with 0 bytes
// means nothing more came. With a 4608-byte sample, requests for 4000 give 4000, then 608, then
// the start of the next sample.
void WMReaderRead(TWMReader& r, void*& buffer, uint32_t& bytes) {
    for (;;) {
        if (r.Sample) {
            if (r.SampleOffset < r.SampleLength) {
                bytes = std::min(r.SampleLength - r.SampleOffset, bytes);
                buffer = const_cast<uint8_t*>(r.Sample) + r.SampleOffset;
                r.SampleOffset += bytes;
                return;
            }
            r.Sample = nullptr;
            r.SampleOffset = 0;
        }
        if (!r.Reader || !r.Reader->GetNextSample(r.StreamNumber, r.Sample, r.SampleLength)) {
            r.Sample = nullptr;
            buffer = nullptr;
            bytes = 0;
            return;
        }
    }
}

void WMReaderClose(TWMReader& r) {
    if (r.Reader) r.Reader->Close();
    r.Sample = nullptr;
    // The reader goes before the stream, which it was opened on by reference.
    r.Reader.reset();
    r.AudioStream.reset();
}
