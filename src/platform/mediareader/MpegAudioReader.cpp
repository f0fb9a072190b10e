// The synchronous reader for MPEG audio files (MP3 and its kin), on libmpg123. One audio output
// whose format list is 16-bit PCM at the file's own rate and channel count. The "Duration"
// attribute is exact: from a scan of every frame header, trimmed to the encoder's own count when
// an Info/Xing header gives one; or, when asked, libmpg123's estimate from the start of the file.
// Texts come from the file's ID3v2 tag, else its ID3v1 tag.
#include "SyncReader.h"

#include <mpg123.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

struct HandleDelete {
    void operator()(mpg123_handle* handle) const {
        mpg123_close(handle);
        mpg123_delete(handle);
    }
};

// mpg123 reads through this: 64 KiB at a time instead of a few bytes per call.
class TBufferedInput {
public:
    explicit TBufferedInput(TAudioStream& stream) : FStream(stream), FBuffer(64 * 1024) {
        uint64_t position = 0;
        FStream.Seek(0, 1, &position);
        FPosition = static_cast<int64_t>(position);
    }

    ssize_t Read(void* dest, size_t count) {
        size_t done = 0;
        auto* to = static_cast<uint8_t*>(dest);
        while (done < count) {
            if (FOffset == FFill && !Refill()) break;
            const size_t run = std::min(count - done, FFill - FOffset);
            std::memcpy(to + done, FBuffer.data() + FOffset, run);
            FOffset += run;
            done += run;
        }
        return static_cast<ssize_t>(done);
    }

    off_t Seek(off_t offset, int whence) {
        int64_t target = offset;
        if (whence == SEEK_CUR) target = Tell() + offset;
        if (whence == SEEK_END) {
            uint64_t size = 0;
            FStream.Stat(&size);
            target = static_cast<int64_t>(size) + offset;
        }
        if (target < 0) return -1;
        // Within what is buffered: just move in the buffer.
        if (target >= FPosition && target <= FPosition + int64_t(FFill)) {
            FOffset = static_cast<size_t>(target - FPosition);
            return target;
        }
        uint64_t position = 0;
        if (FStream.Seek(target, 0, &position) != S_OK) return -1;
        FPosition = static_cast<int64_t>(position);
        FOffset = FFill = 0;
        return static_cast<off_t>(FPosition);
    }

private:
    int64_t Tell() const { return FPosition + int64_t(FOffset); }
    bool Refill() {
        FPosition += int64_t(FFill);
        FOffset = FFill = 0;
        uint32_t got = 0;
        if (FStream.Read(FBuffer.data(), static_cast<uint32_t>(FBuffer.size()), &got) != S_OK)
            return false;
        FFill = got;
        return got > 0;
    }

    TAudioStream& FStream;
    std::vector<uint8_t> FBuffer;
    int64_t FPosition = 0; // file offset of FBuffer[0]
    size_t FOffset = 0, FFill = 0;
};

std::string Text(const mpg123_string* text) {
    if (!text || !text->p || text->fill == 0) return {};
    return std::string(text->p, strnlen(text->p, text->fill));
}

std::string Field(const char* bytes, size_t size) {
    std::string text(bytes, strnlen(bytes, size));
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

class TMpegAudioReader final : public ISyncReader {
public:
    void SetExactDuration(bool exact) override { FExact = exact; }

    HRESULT OpenStream(TAudioStream& stream) override {
        Close();
        FInput = std::make_unique<TBufferedInput>(stream);
        int error = MPG123_OK;
        FHandle.reset(mpg123_new(nullptr, &error));
        if (!FHandle) return E_FAIL;
        mpg123_handle* h = FHandle.get();
        // A stream ends where its kind of frame ends: what follows (another file joined to it,
        // or data written after it) is not decoded as more of it, which gave full-scale noise.
        mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_NO_FRANKENSTEIN, 0);
        // Junk is skipped for at most 64 KiB: random bytes give up quickly instead of scanning
        // the whole file.
        mpg123_param(h, MPG123_RESYNC_LIMIT, 64 * 1024, 0);
        mpg123_format_none(h);
        for (const long* rate = RatesList(); *rate; ++rate)
            mpg123_format(h, *rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
        mpg123_replace_reader_handle(h, &TMpegAudioReader::ReadCallback,
                                     &TMpegAudioReader::SeekCallback, nullptr);
        if (mpg123_open_handle(h, FInput.get()) != MPG123_OK) return Fail();
        long rate = 0;
        int channels = 0, encoding = 0;
        if (mpg123_getformat(h, &rate, &channels, &encoding) != MPG123_OK) return Fail();
        // A "free format" stream, whose frames declare no bit rate, is what the parser finds in
        // uncompressed sound (a WAV, AIFF or raw file named .mp3, and AAC too): quiet samples are
        // full of bytes that pass for frame headers, and decoding them gives full-scale noise.
        // No encoder makes such files unless asked to, and the desktop's own decoders refuse them.
        mpg123_frameinfo frame{};
        if (mpg123_info(h, &frame) != MPG123_OK || frame.bitrate == 0) return Fail();
        FFormat = {static_cast<uint16_t>(channels), static_cast<uint32_t>(rate), 16};
        // Only a scan of every frame header gives the exact length of a file without an Info
        // header; with one, the scan agrees with it. Without it, the length is estimated from
        // the size of the audio and the first frame: not from the file's size, whose tag at the
        // head (a recording's 16 KiB) would read as a second more at 128 kbit/s.
        uint64_t size = 0;
        const off_t audioStart = mpg123_framepos(h);
        if (audioStart > 0 && stream.Stat(&size) == S_OK && uint64_t(audioStart) < size)
            mpg123_set_filesize(h, off_t(size - uint64_t(audioStart)));
        if (FExact && mpg123_scan(h) != MPG123_OK) return Fail();
        const off_t length = mpg123_length(h);
        FSamples = length > 0 ? static_cast<uint64_t>(length) : 0;
        ReadTags();
        return S_OK;
    }

    HRESULT GetOutputCount(uint32_t& count) override {
        count = FHandle ? 1 : 0;
        return FHandle ? S_OK : E_FAIL;
    }
    bool OutputIsAudio(uint32_t output) override { return output == 0; }
    TWaveFormat CurrentFormat(uint32_t) override { return FFormat; }
    uint32_t FormatCount(uint32_t) override { return 1; }
    TOutputFormat Format(uint32_t, uint32_t) override { return {true, FFormat}; }
    // Discrete output and speaker layouts mean nothing for MPEG audio: accepted, no effect.
    HRESULT SetOutputSetting(uint32_t, const std::string&, int32_t) override { return S_OK; }
    HRESULT SetOutputFormat(uint32_t, uint32_t) override { return S_OK; }
    uint16_t StreamNumberForOutput(uint32_t) override { return 1; }
    HRESULT SetReadStreamSamples(uint16_t) override { return S_OK; }

    std::optional<TAttribute> Attribute(const std::string& name) override {
        if (name == "Duration") {
            if (FFormat.SamplesPerSec == 0) return std::nullopt;
            // Rounded to the nearest 100 ns.
            return TAttribute{(FSamples * 10000000ULL + FFormat.SamplesPerSec / 2) /
                              FFormat.SamplesPerSec};
        }
        for (const auto& [key, value] : FTexts)
            if (key == name) return value.empty() ? std::nullopt : std::optional<TAttribute>(value);
        return std::nullopt;
    }

    bool GetNextSample(uint16_t, const uint8_t*& buffer, uint32_t& length) override {
        if (!FHandle) return false;
        for (;;) {
            off_t frame = 0;
            unsigned char* audio = nullptr;
            size_t bytes = 0;
            const int status = mpg123_decode_frame(FHandle.get(), &frame, &audio, &bytes);
            if (status == MPG123_NEW_FORMAT) continue;
            if (status != MPG123_OK) return false;
            if (bytes == 0) continue;
            // Kept in our own buffer: a seek must not touch the sample being handed out.
            FSample.assign(audio, audio + bytes);
            buffer = FSample.data();
            length = static_cast<uint32_t>(bytes);
            return true;
        }
    }

    HRESULT SetRange(uint64_t start100ns) override {
        if (!FHandle) return E_FAIL;
        const auto sample =
            static_cast<off_t>((start100ns * FFormat.SamplesPerSec + 5000000) / 10000000);
        return mpg123_seek(FHandle.get(), sample, SEEK_SET) >= 0 ? S_OK : E_FAIL;
    }

    void Close() override {
        FHandle.reset();
        FInput.reset();
        FTexts.clear();
    }

private:
    static const long* RatesList() {
        static const long rates[] = {8000,  11025, 12000, 16000, 22050,
                                     24000, 32000, 44100, 48000, 0};
        return rates;
    }
    static mpg123_ssize_t ReadCallback(void* input, void* buffer, size_t count) {
        return static_cast<TBufferedInput*>(input)->Read(buffer, count);
    }
    static off_t SeekCallback(void* input, off_t offset, int whence) {
        return static_cast<TBufferedInput*>(input)->Seek(offset, whence);
    }

    HRESULT Fail() {
        Close();
        return E_FAIL;
    }

    void ReadTags() {
        mpg123_id3v1* v1 = nullptr;
        mpg123_id3v2* v2 = nullptr;
        if (mpg123_id3(FHandle.get(), &v1, &v2) != MPG123_OK) return;
        auto frame = [&](const char* id) -> std::string {
            if (!v2) return {};
            for (size_t i = 0; i < v2->texts; ++i)
                if (std::memcmp(v2->text[i].id, id, 4) == 0) return Text(&v2->text[i].text);
            return {};
        };
        auto pick = [](std::string a, std::string b) { return a.empty() ? b : a; };
        std::string v1Track;
        if (v1 && v1->comment[28] == 0 && v1->comment[29] != 0)
            v1Track = std::to_string(static_cast<unsigned char>(v1->comment[29]));
        FTexts = {
            {"Author", pick(frame("TPE1"), v1 ? Field(v1->artist, 30) : "")},
            {"Title", pick(frame("TIT2"), v1 ? Field(v1->title, 30) : "")},
            {"WM/AlbumTitle", pick(frame("TALB"), v1 ? Field(v1->album, 30) : "")},
            {"WM/Genre", frame("TCON")},
            {"WM/Track", pick(frame("TRCK"), v1Track)},
            {"WM/Year", pick(pick(frame("TYER"), frame("TDRC")), v1 ? Field(v1->year, 4) : "")},
            {"Copyright", frame("TCOP")},
        };
    }

    bool FExact = true;
    std::unique_ptr<TBufferedInput> FInput;
    std::unique_ptr<mpg123_handle, HandleDelete> FHandle;
    TWaveFormat FFormat;
    uint64_t FSamples = 0;
    std::vector<uint8_t> FSample;
    std::vector<std::pair<std::string, std::string>> FTexts;
};

std::mutex factoryLock;
std::function<std::unique_ptr<ISyncReader>()> installedFactory;

} // namespace

std::unique_ptr<ISyncReader> CreateMpegAudioReader() {
    return std::make_unique<TMpegAudioReader>();
}

std::unique_ptr<ISyncReader> WMCreateSyncReader() {
    std::lock_guard lock(factoryLock);
    return installedFactory ? installedFactory() : CreateMpegAudioReader();
}

void SetSyncReaderFactory(std::function<std::unique_ptr<ISyncReader>()> factory) {
    std::lock_guard lock(factoryLock);
    installedFactory = std::move(factory);
}
