#include "Mp3Trim.h"

#include "AuFileStream.h"
#include "Id3v2Block.h"
#include "MpegFrames.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t ChunkBytes = 8 * 1024 * 1024; // copied between two progress reports
// A head tag larger than this (pictures) is copied, not read for its chapters.
constexpr uint64_t MaxRewrittenTag = 16 * 1024 * 1024;

struct TFramePlace {
    uint64_t At = 0;
    uint32_t Bytes = 0;
};

// A window of the file, read a few megabytes at a time, for walking it frame by frame.
class TWindow {
public:
    TWindow(int handle, uint64_t end) : FHandle(handle), FEnd(end) {}
    // `count` bytes at `at`, or null past the end or when the file could not be read.
    const uint8_t* Bytes(uint64_t at, size_t count, std::string& error) {
        if (at + count > FEnd) return nullptr;
        if (at < FAt || at + count > FAt + FBytes.size()) {
            FAt = at;
            FBytes.resize(size_t(std::min<uint64_t>(FEnd - at, 4 * 1024 * 1024)));
            if (!ReadAt(FHandle, FBytes.data(), FBytes.size(), at, error)) {
                FBytes.clear();
                return nullptr;
            }
        }
        return FBytes.data() + (at - FAt);
    }

private:
    int FHandle;
    uint64_t FEnd, FAt = 0;
    std::vector<uint8_t> FBytes;
};

// Where the side information starts, and how long it is.
size_t SideInfoAt(const uint8_t* header) {
    return (header[1] & 1) ? 4 : 6; // a CRC follows the header when the bit is clear
}
size_t SideInfoBytes(const TMpegFrame& frame) {
    if (frame.Version == 3) return frame.Mono ? 17 : 32;
    return frame.Mono ? 9 : 17;
}

// How many bytes before its own data a frame's data starts (main_data_begin).
uint32_t DataBegin(const uint8_t* frame, const TMpegFrame& info) {
    const uint8_t* side = frame + SideInfoAt(frame);
    return info.Version == 3 ? (uint32_t(side[0]) << 1 | side[1] >> 7) : side[0];
}

// The CRC-16 of a protected frame: the header's last two bytes and the side information.
uint16_t FrameCrc(const uint8_t* frame, size_t sideBytes) {
    uint16_t crc = 0xFFFF;
    auto feed = [&](uint8_t byte) {
        for (int bit = 7; bit >= 0; --bit) {
            const bool top = (crc & 0x8000) != 0;
            crc = uint16_t(crc << 1);
            if (top != (((byte >> bit) & 1) != 0)) crc ^= 0x8005;
        }
    };
    feed(frame[2]);
    feed(frame[3]);
    for (size_t i = 0; i < sideBytes; ++i)
        feed(frame[6 + i]);
    return crc;
}

// The frame made silent: no data of its own, no scale, nothing to decode; its bytes stay for the
// next frames, which may take their data from them.
void Silence(std::vector<uint8_t>& frame, const TMpegFrame& info) {
    const size_t at = SideInfoAt(frame.data()), bytes = SideInfoBytes(info);
    std::fill_n(frame.begin() + ptrdiff_t(at), bytes, 0);
    if (at == 6) {
        const uint16_t crc = FrameCrc(frame.data(), bytes);
        frame[4] = uint8_t(crc >> 8);
        frame[5] = uint8_t(crc);
    }
}

// The first kept frames fade in, by their global gains (each step 1.5 dB), granule by granule:
// a frame decoded after silence lacks the half of its first block that the frame before it
// overlaps, which sounds as a click at full level and passes unheard this low.
constexpr int FadeSteps[] = {40, 20, 12, 8, 5, 3, 1};

void SetBits(uint8_t* at, size_t bit, int count, uint32_t value) {
    for (int i = 0; i < count; ++i, ++bit) {
        const uint8_t mask = uint8_t(0x80 >> (bit % 8));
        if ((value >> (count - 1 - i)) & 1)
            at[bit / 8] |= mask;
        else
            at[bit / 8] &= uint8_t(~mask);
    }
}

uint32_t GetBits(const uint8_t* at, size_t bit, int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i, ++bit)
        value = value << 1 | ((at[bit / 8] >> (7 - bit % 8)) & 1);
    return value;
}

// Lowers each granule's global gain of the frame by the steps from `step` on; returns the next
// step.
size_t FadeIn(std::vector<uint8_t>& frame, const TMpegFrame& info, size_t step) {
    const size_t at = SideInfoAt(frame.data());
    uint8_t* side = frame.data() + at;
    const int channels = info.Mono ? 1 : 2;
    const bool mpeg1 = info.Version == 3;
    const int granules = mpeg1 ? 2 : 1;
    // main_data_begin, private bits, scfsi; then per granule and channel: part2_3_length 12,
    // big_values 9, global_gain 8...; 59 bits each in MPEG-1, 63 in MPEG-2.
    const size_t start =
        mpeg1 ? 9 + (channels == 1 ? 5 : 3) + 4 * size_t(channels) : 8 + (channels == 1 ? 1 : 2);
    const size_t each = mpeg1 ? 59 : 63;
    for (int g = 0; g < granules && step < std::size(FadeSteps); ++g, ++step)
        for (int c = 0; c < channels; ++c) {
            const size_t bit = start + (size_t(g) * size_t(channels) + size_t(c)) * each + 21;
            const int gain = int(GetBits(side, bit, 8)) - FadeSteps[step];
            SetBits(side, bit, 8, uint32_t(std::max(gain, 0)));
        }
    if (at == 6) {
        const uint16_t crc = FrameCrc(frame.data(), SideInfoBytes(info));
        frame[4] = uint8_t(crc >> 8);
        frame[5] = uint8_t(crc);
    }
    return step;
}

bool IsInfoFrame(const uint8_t* frame, const TMpegFrame& info) {
    const uint8_t* tag = frame + SideInfoAt(frame) + SideInfoBytes(info);
    if (tag + 4 > frame + info.Bytes) return false;
    return std::memcmp(tag, "Xing", 4) == 0 || std::memcmp(tag, "Info", 4) == 0;
}

// `bytes` of `source` from `from` on, appended to `target`; the kernel copies them without their
// passing through here, where it can. `progress` as TrimMp3's.
bool CopyRange(int source, int target, uint64_t from, uint64_t bytes,
               const std::function<bool(double)>& progress, std::string& error) {
    std::vector<uint8_t> buffer;
    for (uint64_t done = 0; done < bytes;) {
        if (progress && !progress(double(done) / double(bytes))) {
            error = "Rognage annulé.";
            return false;
        }
        const size_t count = size_t(std::min<uint64_t>(bytes - done, ChunkBytes));
        loff_t in = loff_t(from + done);
        const ssize_t copied = ::copy_file_range(source, &in, target, nullptr, count, 0);
        if (copied > 0) {
            done += uint64_t(copied);
            continue;
        }
        if (copied < 0 && errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP &&
            errno != EINVAL) {
            error = SystemErrorMessage(errno);
            return false;
        }
        buffer.resize(count);
        if (!ReadAt(source, buffer.data(), count, from + done, error) ||
            !WriteAll(target, buffer.data(), count, error))
            return false;
        done += count;
    }
    return true;
}

} // namespace

TMp3Trim TrimMp3(int source, int target, int64_t startMs, int64_t endMs,
                 const std::function<bool(double)>& progress) {
    TMp3Trim result;
    struct stat info {};
    if (::fstat(source, &info) != 0) {
        result.Error = SystemErrorMessage(errno);
        return result;
    }
    const uint64_t size = uint64_t(info.st_size);
    uint8_t head[10] = {};
    uint64_t from = 0;
    if (size >= sizeof head) {
        if (!ReadAt(source, head, sizeof head, 0, result.Error)) return result;
        from = std::min(Id3v2BlockBytes(head), size);
    }
    uint64_t audioEnd = size;
    uint8_t tail[3] = {};
    if (size >= from + 128) {
        if (!ReadAt(source, tail, 3, size - 128, result.Error)) return result;
        if (std::memcmp(tail, "TAG", 3) == 0) audioEnd = size - 128;
    }

    // Every frame's place: a walk over the headers, a few megabytes at a time. Bytes that are no
    // frame of the stream (a damaged stretch, zeros before the first frame) are passed over up to
    // the next place where two frames follow each other, as a player does.
    std::vector<TFramePlace> frames;
    std::optional<TMpegFrame> first;
    TWindow window(source, audioEnd);
    auto frameAt = [&](uint64_t at) -> std::optional<TMpegFrame> {
        const uint8_t* h = window.Bytes(at, 4, result.Error);
        if (!h) return std::nullopt;
        std::optional<TMpegFrame> frame = LayerThreeFrame(h);
        if (!frame || frame->Bytes > audioEnd - at || (first && !SameStream(*frame, *first)))
            return std::nullopt;
        return frame;
    };
    // A frame at `at` that another frame of its stream follows (or that ends the audio).
    auto confirmedAt = [&](uint64_t at) -> std::optional<TMpegFrame> {
        const std::optional<TMpegFrame> frame = frameAt(at);
        if (!frame) return std::nullopt;
        const uint64_t next = at + frame->Bytes;
        if (next + 4 > audioEnd) return frame;
        const uint8_t* h = window.Bytes(next, 4, result.Error);
        const std::optional<TMpegFrame> after = h ? LayerThreeFrame(h) : std::nullopt;
        if (!after || !SameStream(*after, *frame)) return std::nullopt;
        return frame;
    };
    for (uint64_t at = from; at + 4 <= audioEnd;) {
        if (!first) {
            // An encoder's Info frame is no audio; its channel mode may not be the audio's.
            if (const std::optional<TMpegFrame> lone = frameAt(at)) {
                const uint8_t* bytes = window.Bytes(at, lone->Bytes, result.Error);
                if (bytes && IsInfoFrame(bytes, *lone)) {
                    at += lone->Bytes;
                    continue;
                }
            }
        }
        const std::optional<TMpegFrame> frame = first ? frameAt(at) : confirmedAt(at);
        if (!result.Error.empty()) return result;
        if (frame) {
            if (!first) first = frame;
            frames.push_back({at, frame->Bytes});
            at += frame->Bytes;
            continue;
        }
        uint64_t next = at + 1;
        while (next + 4 <= audioEnd && !confirmedAt(next)) {
            if (!result.Error.empty()) return result;
            ++next;
        }
        at = next;
    }
    if (!first || frames.empty()) {
        result.Error = "Le fichier ne contient pas de son MP3.";
        return result;
    }
    const double frameSeconds = double(first->Samples) / first->Rate;
    auto frameOfTime = [&](int64_t ms) {
        return size_t(
            std::clamp<double>(double(ms) / 1000.0 / frameSeconds, 0, double(frames.size() - 1)));
    };
    const size_t firstKept = frameOfTime(startMs);
    const size_t lastKept =
        std::max(firstKept, std::min(frameOfTime(endMs - 1), frames.size() - 1));

    // The frames before the first kept one that hold its data.
    std::vector<uint8_t> frame(frames[firstKept].Bytes);
    if (!ReadAt(source, frame.data(), frame.size(), frames[firstKept].At, result.Error))
        return result;
    const uint32_t needed = DataBegin(frame.data(), *first);
    size_t leadIn = 0;
    for (uint32_t held = 0; held < needed && leadIn < firstKept;) {
        ++leadIn;
        const TFramePlace& place = frames[firstKept - leadIn];
        held += place.Bytes - uint32_t(SideInfoAt(frame.data()) + SideInfoBytes(*first));
    }

    // The head block, its chapters moved; the silent frames; the part; the closing block.
    const double partStart = double(firstKept) * frameSeconds;
    const double shift = double(leadIn) * frameSeconds - partStart;
    const double partEnd = double(lastKept + 1) * frameSeconds;
    if (from > MaxRewrittenTag) {
        // A tag of pictures mostly: copied as it is.
        if (!CopyRange(source, target, 0, from, {}, result.Error)) return result;
    } else if (from > 0) {
        std::vector<uint8_t> block(from);
        if (!ReadAt(source, block.data(), block.size(), 0, result.Error)) return result;
        // The chapters of the part, moved with it; the one under way at the cut starts the part.
        std::vector<TChapterMark> kept;
        for (TChapterMark mark : Id3v2Chapters(block.data(), block.size())) {
            const double at = mark.StartMs / 1000.0;
            if (at >= partEnd) continue;
            if (at < partStart + frameSeconds) {
                if (!kept.empty() && kept.back().StartMs == 0) kept.pop_back();
                mark.StartMs = 0;
            } else {
                mark.StartMs = uint32_t(std::lround((at + shift) * 1000));
            }
            kept.push_back(mark);
        }
        const auto endOfPart = uint32_t(std::lround((partEnd + shift) * 1000));
        // A tag this code does not rewrite (another version, no room) is kept as it is.
        if (std::vector<uint8_t> moved = Id3v2WithChapters(block, kept, endOfPart); !moved.empty())
            block = std::move(moved);
        if (!WriteAll(target, block.data(), block.size(), result.Error)) return result;
    }
    for (size_t i = firstKept - leadIn; i < firstKept; ++i) {
        frame.resize(frames[i].Bytes);
        if (!ReadAt(source, frame.data(), frame.size(), frames[i].At, result.Error)) return result;
        Silence(frame, *first);
        if (!WriteAll(target, frame.data(), frame.size(), result.Error)) return result;
    }
    // The first frames of the part, faded in; the rest copied as they are.
    size_t fadedTo = firstKept;
    for (size_t step = 0; step < std::size(FadeSteps) && fadedTo <= lastKept; ++fadedTo) {
        frame.resize(frames[fadedTo].Bytes);
        if (!ReadAt(source, frame.data(), frame.size(), frames[fadedTo].At, result.Error))
            return result;
        step = FadeIn(frame, *first, step);
        if (!WriteAll(target, frame.data(), frame.size(), result.Error)) return result;
    }
    const uint64_t partFrom =
        fadedTo > lastKept ? frames[lastKept].At + frames[lastKept].Bytes : frames[fadedTo].At;
    const uint64_t partBytes = frames[lastKept].At + frames[lastKept].Bytes - partFrom;
    if (!CopyRange(source, target, partFrom, partBytes, progress, result.Error)) return result;
    if (audioEnd < size) {
        std::vector<uint8_t> tag(128);
        if (!ReadAt(source, tag.data(), tag.size(), audioEnd, result.Error) ||
            !WriteAll(target, tag.data(), tag.size(), result.Error))
            return result;
    }
    if (::fsync(target) != 0) {
        result.Error = SystemErrorMessage(errno);
        return result;
    }
    if (progress) progress(1.0);
    result.Frames = leadIn + lastKept - firstKept + 1;
    result.Seconds = double(result.Frames) * frameSeconds;
    result.LeadIn = double(leadIn) * frameSeconds;
    result.From = partStart;
    return result;
}
