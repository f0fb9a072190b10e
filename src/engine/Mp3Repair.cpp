#include "Mp3Repair.h"

#include "AuFileStream.h"
#include "Id3v1Tags.h"
#include "Id3v2Block.h"
#include "MpegFrames.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint64_t TagBytes = 128;
// How much of the file is read at a time, from its end.
constexpr size_t WindowBytes = 4 * 1024 * 1024;
// Frames in a row, each of the first frame's stream, that say a place is the start of a frame
// and not a chance pattern in the audio data.
constexpr int FramesInARow = 8;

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

// Where the last whole frame of the stream that `first` starts ends, looking at the file from its
// end one window at a time: in the last window that holds a frame, the first place from which
// FramesInARow frames of that stream follow each other (or every frame up to the window's end)
// starts a chain, and the chain's end is the end of the last whole frame. `from`: where the
// frames start. 0 with `error` set when the file could not be read; `from` when no frame is whole.
uint64_t EndOfWholeFrames(int handle, uint64_t from, uint64_t size, const TMpegFrame& first,
                          std::string& error) {
    std::vector<uint8_t> window;
    uint64_t windowEnd = size;
    while (windowEnd > from) {
        const uint64_t windowStart =
            windowEnd - std::min<uint64_t>(windowEnd - from, uint64_t(WindowBytes));
        window.resize(size_t(windowEnd - windowStart));
        if (!ReadAt(handle, window.data(), window.size(), windowStart, error)) return 0;
        // The window's own bytes go up to windowEnd; a chain may run on past it, up to the file's
        // end, so a frame header near the window's end is read from the file as needed.
        for (size_t at = 0; at + 4 <= window.size(); ++at) {
            // A frame starts with a byte of all ones: the rest (a tail of zeros above all) is
            // passed over at memchr's pace.
            const void* sync = std::memchr(window.data() + at, 0xFF, window.size() - 3 - at);
            if (!sync) break;
            at = size_t(static_cast<const uint8_t*>(sync) - window.data());
            const std::optional<TMpegFrame> start = LayerThreeFrame(window.data() + at);
            if (!start || !SameStream(*start, first)) continue;
            uint64_t place = windowStart + at;
            int frames = 0;
            for (;;) {
                std::array<uint8_t, 4> header{};
                if (place + 4 > size) break;
                if (place + 4 <= windowEnd) {
                    std::copy_n(window.begin() + ptrdiff_t(place - windowStart), 4, header.begin());
                } else if (!ReadAt(handle, header.data(), 4, place, error)) {
                    return 0;
                }
                const std::optional<TMpegFrame> frame = LayerThreeFrame(header.data());
                if (!frame || !SameStream(*frame, first) || place + frame->Bytes > size) break;
                place += frame->Bytes;
                ++frames;
            }
            // A chance pattern in the audio data seldom runs into the next frames: one that came
            // to an end short of FramesInARow without reaching the file's end is not taken.
            if (frames >= FramesInARow || (frames > 0 && place + 4 > size) ||
                (frames > 0 && windowStart == from && at == 0))
                return place;
        }
        if (windowStart == from) break;
        // The next window back overlaps this one by a frame, so no frame falls between them.
        windowEnd = windowStart + std::min<uint64_t>(windowEnd - windowStart, 4096);
    }
    return from;
}

} // namespace

TFileIdentity FileIdentityOf(const std::string& path) {
    return IdentityOf(AT_FDCWD, path.c_str(), 0);
}

std::optional<uint64_t> HeadFingerprintOf(int handle) {
    std::vector<uint8_t> head(FingerprintBytes);
    std::string error;
    if (!ReadAt(handle, head.data(), head.size(), 0, error)) return std::nullopt;
    // FNV-1a: a change of the file shows, nothing more is asked of it.
    uint64_t hash = 1469598103934665603ull;
    for (const uint8_t byte : head) {
        hash ^= byte;
        hash *= 1099511628211ull;
    }
    return hash;
}

namespace {

// The markers go over the padding of the ID3v2 block the file starts with (`bytes` long), at the
// same size; false with `error` set when the file could not be read or written. A file without
// such a block, or without room in it, keeps its audio as it is.
bool WriteMarkers(int handle, uint64_t bytes, const std::vector<TChapterMark>& markers,
                  double seconds, std::string& error) {
    // Our block is a few kilobytes; a larger one is a foreign file's, whose tag is not ours.
    if (markers.empty() || bytes == 0 || bytes > 1024 * 1024) return true;
    std::vector<uint8_t> head(bytes);
    if (!ReadAt(handle, head.data(), head.size(), 0, error)) return false;
    const std::vector<uint8_t> block =
        Id3v2WithChapters(head, markers, uint32_t(std::min(seconds * 1000, 4e9)));
    if (block.size() != head.size() || block == head) return true;
    if (!WriteAt(handle, block.data(), block.size(), 0, error)) return false;
    if (::fsync(handle) != 0) {
        error = SystemErrorMessage(errno);
        return false;
    }
    return true;
}

} // namespace

TMp3Repair FinishCutRecording(const std::string& path, const TFileIdentity& identity,
                              std::optional<uint64_t> fingerprint,
                              const std::vector<TChapterMark>& markers) {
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
    // Replaced between the look and the open, or overwritten in place since it was recorded.
    if (IdentityOf(file.Get(), "", AT_EMPTY_PATH) != identity ||
        (fingerprint && HeadFingerprintOf(file.Get()) != fingerprint)) {
        result.Outcome = TMp3Repair::rpNotTheFile;
        return result;
    }
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0) {
        result.Error = SystemErrorMessage(errno);
        return result;
    }
    const uint64_t size = uint64_t(info.st_size);

    // The recorder may start its file with an ID3v2 block; the frames follow it.
    uint64_t from = 0;
    std::array<uint8_t, 10> head{};
    if (size >= head.size() && !ReadAt(file.Get(), head.data(), head.size(), 0, result.Error))
        return result;
    if (size >= head.size()) from = Id3v2BlockBytes(head.data());
    std::array<uint8_t, 4> header{};
    std::optional<TMpegFrame> first;
    if (from + header.size() <= size) {
        if (!ReadAt(file.Get(), header.data(), header.size(), from, result.Error)) return result;
        first = LayerThreeFrame(header.data());
    }
    if (!first || from + first->Bytes > size) {
        result.Outcome = TMp3Repair::rpNoAudio;
        return result;
    }
    const uint64_t end = EndOfWholeFrames(file.Get(), from, size, *first, result.Error);
    if (end == 0) return result;
    // The recorder writes at one bit rate: the frames are counted from the bytes they take.
    result.Frames = uint64_t(double(end - from) / AverageFrameBytes(*first) + 0.5);
    result.Seconds = double(result.Frames * first->Samples) / first->Rate;

    std::array<uint8_t, 3> tail{};
    if (size - end == TagBytes && !ReadAt(file.Get(), tail.data(), tail.size(), end, result.Error))
        return result;
    if (size - end == TagBytes && tail[0] == 'T' && tail[1] == 'A' && tail[2] == 'G') {
        // Finished, perhaps by a repair cut short before its markers were written.
        if (WriteMarkers(file.Get(), from, markers, result.Seconds, result.Error))
            result.Outcome = TMp3Repair::rpWasFinished;
        return result;
    }
    result.CutBytes = size - end;
    // The block a normal end writes: the recorder sets no tag, so it is empty.
    const std::vector<uint8_t> tag = Id3v1Block(TId3v1Tags());
    if (::ftruncate(file.Get(), off_t(end)) != 0) {
        result.Error = SystemErrorMessage(errno);
        return result;
    }
    if (!WriteAt(file.Get(), tag.data(), tag.size(), end, result.Error)) return result;
    if (::fsync(file.Get()) != 0) {
        result.Error = SystemErrorMessage(errno);
        return result;
    }
    // Last: the file is whole before its head changes, and a next try finds it finished.
    if (!WriteMarkers(file.Get(), from, markers, result.Seconds, result.Error)) return result;
    result.Outcome = TMp3Repair::rpRepaired;
    return result;
}
