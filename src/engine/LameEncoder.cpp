#include "LameEncoder.h"

#include "MpegFrames.h"

#include <lame/lame.h>

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

struct LameClose {
    void operator()(lame_global_flags* flags) const { lame_close(flags); }
};
using LamePtr = std::unique_ptr<lame_global_flags, LameClose>;

struct EncoderStream {
    LamePtr lame;
    int channels = 2;
    uint32_t outputBufferSize = 0;
    bool writeVbrHeader = false;
};

std::mutex streamsLock;
std::map<THBeStream, std::unique_ptr<EncoderStream>> streams;
THBeStream nextHandle = 1;
// The header of the last VBR stream flushed: beWriteVBRHeader puts it in place once the file is
// complete, after the stream itself may already be closed.
std::vector<uint8_t> pendingVbrHeader;

EncoderStream* Find(THBeStream handle) {
    auto it = streams.find(handle);
    return it == streams.end() ? nullptr : it->second.get();
}

bool Configure(lame_global_flags* lame, const TLameConfig& c) {
    lame_set_in_samplerate(lame, static_cast<int>(c.SampleRate));
    lame_set_out_samplerate(lame, static_cast<int>(c.OutputSampleRate));
    if (c.Mode < STEREO || c.Mode > MONO) return false;
    lame_set_mode(lame, static_cast<MPEG_mode>(c.Mode));
    lame_set_num_channels(lame, c.Mode == MONO ? 1 : 2);
    lame_set_error_protection(lame, c.Crc != 0);
    lame_set_copyright(lame, c.Copyright != 0);
    lame_set_original(lame, c.Original != 0);
    lame_set_extension(lame, c.Private != 0);
    lame_set_emphasis(lame, static_cast<int>(c.Emphasis));
    lame_set_strict_ISO(lame, c.StrictIso != 0);
    lame_set_disable_reservoir(lame, c.NoBitReservoir != 0);
    // The encoder interface's rule for its quality word: the high byte must be the complement of
    // the low byte, otherwise the quality is 5 (LAME's good balance of speed and quality). The
    // recorder's word is 0, so it records at 5; LAME's own default (3) costs about half as much
    // again for no audible gain at these bit rates.
    const int quality = c.Quality & 0xFF;
    const bool qualityGiven = (c.Quality >> 8) == (~quality & 0xFF);
    lame_set_quality(lame, qualityGiven ? quality : 5);
    // Our own closing tag only: no ID3 block of the encoder's.
    lame_set_write_id3tag_automatic(lame, 0);
    if (c.EnableVbr) {
        if (c.VbrMethod == 4) {
            lame_set_VBR(lame, vbr_abr);
            lame_set_VBR_mean_bitrate_kbps(lame, static_cast<int>(c.AverageBitRate));
        } else {
            lame_set_VBR(lame, vbr_default);
            lame_set_VBR_q(lame, c.VbrQuality);
        }
        if (c.BitRate) lame_set_VBR_min_bitrate_kbps(lame, static_cast<int>(c.BitRate));
        if (c.MaxBitRate) lame_set_VBR_max_bitrate_kbps(lame, static_cast<int>(c.MaxBitRate));
        lame_set_bWriteVbrTag(lame, c.WriteVbrHeader != 0);
    } else {
        lame_set_VBR(lame, vbr_off);
        if (c.BitRate) lame_set_brate(lame, static_cast<int>(c.BitRate));
        // Otherwise the encoder reserves a blank first frame for a header nobody writes.
        lame_set_bWriteVbrTag(lame, 0);
    }
    return lame_init_params(lame) >= 0;
}

} // namespace

TBeResult beInitStream(const TLameConfig* config, uint32_t* samplesPerChunk,
                       uint32_t* outputBufferSize, THBeStream* stream) {
    if (!config || config->Kind != LameConfigKind) return BE_ERR_INVALID_FORMAT;
    auto encoder = std::make_unique<EncoderStream>();
    encoder->lame.reset(lame_init());
    if (!encoder->lame) return BE_ERR_NO_MORE_HANDLES;
    if (!Configure(encoder->lame.get(), *config)) return BE_ERR_INVALID_FORMAT_PARAMETERS;
    encoder->channels = lame_get_num_channels(encoder->lame.get());
    encoder->writeVbrHeader = config->EnableVbr && config->WriteVbrHeader;
    // One chunk is one MPEG frame of samples, all channels counted.
    const uint32_t samples =
        static_cast<uint32_t>(lame_get_framesize(encoder->lame.get()) * encoder->channels);
    // LAME's worst case for a buffer of n samples per channel is 1.25 n + 7200 bytes.
    encoder->outputBufferSize = samples * 5 / 4 + 7200;
    *samplesPerChunk = samples;
    *outputBufferSize = encoder->outputBufferSize;
    std::lock_guard lock(streamsLock);
    *stream = nextHandle++;
    streams[*stream] = std::move(encoder);
    return BE_ERR_SUCCESSFUL;
}

TBeResult beEncodeChunk(THBeStream stream, uint32_t samples, const int16_t* pcm, uint8_t* output,
                        uint32_t* outputBytes) {
    *outputBytes = 0;
    EncoderStream* encoder = nullptr;
    {
        std::lock_guard lock(streamsLock);
        encoder = Find(stream);
    }
    if (!encoder) return BE_ERR_INVALID_HANDLE;
    const int size = static_cast<int>(encoder->outputBufferSize);
    int produced = 0;
    if (encoder->channels == 2)
        produced = lame_encode_buffer_interleaved(encoder->lame.get(), const_cast<int16_t*>(pcm),
                                                  static_cast<int>(samples / 2), output, size);
    else
        produced = lame_encode_buffer(encoder->lame.get(), pcm, pcm, static_cast<int>(samples),
                                      output, size);
    if (produced < 0) return BE_ERR_INVALID_FORMAT_PARAMETERS;
    *outputBytes = static_cast<uint32_t>(produced);
    return BE_ERR_SUCCESSFUL;
}

TBeResult beDeinitStream(THBeStream stream, uint8_t* output, uint32_t* outputBytes) {
    *outputBytes = 0;
    EncoderStream* encoder = nullptr;
    {
        std::lock_guard lock(streamsLock);
        encoder = Find(stream);
    }
    if (!encoder) return BE_ERR_INVALID_HANDLE;
    const int produced =
        lame_encode_flush(encoder->lame.get(), output, static_cast<int>(encoder->outputBufferSize));
    if (produced < 0) return BE_ERR_INVALID_FORMAT_PARAMETERS;
    *outputBytes = static_cast<uint32_t>(produced);
    if (encoder->writeVbrHeader) {
        std::vector<uint8_t> header(lame_get_lametag_frame(encoder->lame.get(), nullptr, 0));
        header.resize(lame_get_lametag_frame(encoder->lame.get(), header.data(), header.size()));
        std::lock_guard lock(streamsLock);
        pendingVbrHeader = std::move(header);
    }
    return BE_ERR_SUCCESSFUL;
}

TBeResult beCloseStream(THBeStream stream) {
    std::lock_guard lock(streamsLock);
    return streams.erase(stream) ? BE_ERR_SUCCESSFUL : BE_ERR_INVALID_HANDLE;
}

TBeResult beWriteVBRHeader(const char* fileName) {
    std::vector<uint8_t> header;
    {
        std::lock_guard lock(streamsLock);
        header.swap(pendingVbrHeader);
    }
    if (header.empty() || !fileName) return BE_ERR_INVALID_HANDLE;
    // The encoder left the first frame blank for this header: the file starts with it, after
    // the ID3v2 block the recording may start with.
    FILE* file = std::fopen(fileName, "r+b");
    if (!file) return BE_ERR_INVALID_HANDLE;
    uint8_t head[10] = {};
    const uint64_t skip =
        std::fread(head, 1, sizeof head, file) == sizeof head ? Id3v2BlockBytes(head) : 0;
    const bool written = std::fseek(file, long(skip), SEEK_SET) == 0 &&
                         std::fwrite(header.data(), 1, header.size(), file) == header.size();
    const bool closed = std::fclose(file) == 0;
    return written && closed ? BE_ERR_SUCCESSFUL : BE_ERR_INVALID_HANDLE;
}

TBeResult beFlushNoGap(THBeStream stream, uint8_t* output, uint32_t* outputBytes) {
    *outputBytes = 0;
    std::lock_guard lock(streamsLock);
    EncoderStream* encoder = Find(stream);
    if (!encoder) return BE_ERR_INVALID_HANDLE;
    const int produced = lame_encode_flush_nogap(encoder->lame.get(), output,
                                                 static_cast<int>(encoder->outputBufferSize));
    if (produced < 0) return BE_ERR_INVALID_FORMAT_PARAMETERS;
    *outputBytes = static_cast<uint32_t>(produced);
    return BE_ERR_SUCCESSFUL;
}

TBeResult beWriteInfoTag(THBeStream stream, const char* fileName) {
    {
        std::lock_guard lock(streamsLock);
        EncoderStream* encoder = Find(stream);
        if (!encoder) return BE_ERR_INVALID_HANDLE;
        std::vector<uint8_t> header(lame_get_lametag_frame(encoder->lame.get(), nullptr, 0));
        header.resize(lame_get_lametag_frame(encoder->lame.get(), header.data(), header.size()));
        pendingVbrHeader = std::move(header);
        streams.erase(stream);
    }
    return beWriteVBRHeader(fileName);
}

namespace {

std::mutex libraryLock;
int libraryUsers = 0;
TEncoderEntries entries;

} // namespace

std::string EncoderLibraryVersion() {
    const char* version = get_lame_version();
    return std::string("LAME ") + (version ? version : "");
}

bool LoadEncoderLibrary() {
    std::lock_guard lock(libraryLock);
    if (libraryUsers == 0) {
        // libmp3lame is linked in: "loading" checks that it answers and resolves the entries.
        if (!get_lame_version()) return false;
        entries =
            TEncoderEntries{&beInitStream,     &beEncodeChunk, &beDeinitStream, &beCloseStream,
                            &beWriteVBRHeader, &beFlushNoGap,  &beWriteInfoTag};
    }
    ++libraryUsers;
    return true;
}

void UnloadEncoderLibrary() {
    std::lock_guard lock(libraryLock);
    if (libraryUsers == 0) return;
    if (--libraryUsers == 0) entries = TEncoderEntries{};
}

bool EncoderLibraryLoaded() {
    std::lock_guard lock(libraryLock);
    return libraryUsers > 0;
}

const TEncoderEntries& EncoderEntries() {
    return entries;
}
