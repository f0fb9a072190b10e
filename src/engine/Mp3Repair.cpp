#include "Mp3Repair.h"

#include "AuFileStream.h"
#include "Id3v1Tags.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t TagBytes = 128;

// One MPEG audio layer III frame header: its length in bytes and the samples it decodes to.
struct TFrame {
    uint32_t Bytes = 0;
    uint32_t Samples = 0;
    uint32_t Rate = 0;
};

std::optional<TFrame> LayerThreeFrame(const uint8_t* h) {
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return {};
    const int version = (h[1] >> 3) & 3; // 0: 2.5, 2: 2, 3: 1
    const int layer = (h[1] >> 1) & 3;   // 1: layer III
    const int bitrateIndex = h[2] >> 4;
    const int rateIndex = (h[2] >> 2) & 3;
    const int padding = (h[2] >> 1) & 1;
    if (version == 1 || layer != 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return {};
    static constexpr uint16_t mpeg1Kbps[] = {0,   32,  40,  48,  56,  64,  80, 96,
                                             112, 128, 160, 192, 224, 256, 320};
    static constexpr uint16_t mpeg2Kbps[] = {0,  8,  16, 24,  32,  40,  48, 56,
                                             64, 80, 96, 112, 128, 144, 160};
    static constexpr uint32_t mpeg1Rates[] = {44100, 48000, 32000};
    const bool mpeg1 = version == 3;
    const uint32_t kbps = mpeg1 ? mpeg1Kbps[bitrateIndex] : mpeg2Kbps[bitrateIndex];
    const uint32_t rate = mpeg1Rates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    TFrame frame;
    frame.Samples = mpeg1 ? 1152 : 576;
    frame.Bytes = (mpeg1 ? 144000 : 72000) * kbps / rate + uint32_t(padding);
    frame.Rate = rate;
    return frame;
}

// Reads the whole file: a recording cut short by a crash is at most a few hundred megabytes, and
// the repair happens once.
bool ReadAll(int handle, std::vector<uint8_t>& bytes, std::string& error) {
    struct stat info {};
    if (::fstat(handle, &info) != 0) {
        error = SystemErrorMessage(errno);
        return false;
    }
    bytes.resize(size_t(info.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::pread(handle, bytes.data() + done, bytes.size() - done, off_t(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            error = SystemErrorMessage(got < 0 ? errno : EIO);
            return false;
        }
        done += size_t(got);
    }
    return true;
}

bool WriteAll(int handle, const uint8_t* data, size_t count, off_t at, std::string& error) {
    size_t done = 0;
    while (done < count) {
        const ssize_t put = ::pwrite(handle, data + done, count - done, at + off_t(done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            error = SystemErrorMessage(put < 0 ? errno : ENOSPC);
            return false;
        }
        done += size_t(put);
    }
    return true;
}

} // namespace

namespace {

// The identity of an open file or of a path (not followed), by statx.
TFileIdentity IdentityOf(int folder, const char* path, int flags) {
    struct statx info {};
    if (::statx(folder, path, flags | AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO | STATX_BTIME,
                &info) != 0 ||
        !S_ISREG(info.stx_mode))
        return {};
    const int64_t born = (info.stx_mask & STATX_BTIME)
                             ? int64_t(info.stx_btime.tv_sec) * 1000000000 + info.stx_btime.tv_nsec
                             : 0;
    return {uint64_t(makedev(info.stx_dev_major, info.stx_dev_minor)), uint64_t(info.stx_ino),
            born};
}

} // namespace

TFileIdentity FileIdentityOf(const std::string& path) {
    return IdentityOf(AT_FDCWD, path.c_str(), 0);
}

TMp3Repair FinishCutRecording(const std::string& path, const TFileIdentity& identity) {
    TMp3Repair result;
    // The file the recording was written to, and nothing else: never through a link, never a
    // pipe or a device.
    if (identity == TFileIdentity{} || FileIdentityOf(path) != identity) {
        result.Outcome = TMp3Repair::rpNotTheFile;
        return result;
    }
    const TFileHandle file(
        ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.Valid()) {
        result.Error = SystemErrorMessage(errno);
        return result;
    }
    // Replaced between the look and the open.
    if (IdentityOf(file.Get(), "", AT_EMPTY_PATH) != identity) {
        result.Outcome = TMp3Repair::rpNotTheFile;
        return result;
    }
    std::vector<uint8_t> bytes;
    if (!ReadAll(file.Get(), bytes, result.Error)) return result;

    // The recorder writes no ID3v2 block, but a file that has one keeps it.
    size_t at = 0;
    if (bytes.size() >= 10 && bytes[0] == 'I' && bytes[1] == 'D' && bytes[2] == '3')
        at = 10 + ((size_t(bytes[6] & 0x7F) << 21) | (size_t(bytes[7] & 0x7F) << 14) |
                   (size_t(bytes[8] & 0x7F) << 7) | size_t(bytes[9] & 0x7F));
    uint64_t samples = 0;
    uint32_t rate = 0;
    while (at + 4 <= bytes.size()) {
        const std::optional<TFrame> frame = LayerThreeFrame(bytes.data() + at);
        if (!frame || at + frame->Bytes > bytes.size()) break;
        at += frame->Bytes;
        samples += frame->Samples;
        rate = frame->Rate;
        ++result.Frames;
    }
    if (result.Frames == 0) {
        result.Outcome = TMp3Repair::rpNoAudio;
        return result;
    }
    result.Seconds = double(samples) / rate;
    const bool tagged = bytes.size() - at == TagBytes && bytes[at] == 'T' && bytes[at + 1] == 'A' &&
                        bytes[at + 2] == 'G';
    if (tagged) {
        result.Outcome = TMp3Repair::rpWasFinished;
        return result;
    }
    result.CutBytes = bytes.size() - at;
    // The block a normal end writes: the recorder sets no tag, so it is empty.
    const std::vector<uint8_t> tag = Id3v1Block(TId3v1Tags());
    if (::ftruncate(file.Get(), off_t(at)) != 0) {
        result.Error = SystemErrorMessage(errno);
        return result;
    }
    if (!WriteAll(file.Get(), tag.data(), tag.size(), off_t(at), result.Error)) return result;
    if (::fsync(file.Get()) != 0) {
        result.Error = SystemErrorMessage(errno);
        return result;
    }
    result.Outcome = TMp3Repair::rpRepaired;
    return result;
}
