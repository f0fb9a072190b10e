/*
 * Builds, rewrites and reads ID3v2 tag blocks as lists of frames held in memory. Writing turns
 * tags and chapter marks into frames and passes them to Render, which yields a block of exactly
 * the size asked for or nothing. Reading goes through BodyOf, which checks the header and finds
 * where the frames start, then FramesOf, which copies them out. Id3v2WithChapters joins both
 * paths: it parses a block, swaps the chapter frames and renders at the old size. Blocks are
 * written as version 4, while versions 3 and 4 are read.
 */
#include "Id3v2Block.h"

#include "Id3v2Tags.h"
#include "MpegFrames.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

constexpr size_t HeaderBytes = 10;
constexpr uint8_t Utf8 = 3;                           // a text frame's encoding byte
constexpr uint8_t TopLevelOrdered = 3;                // CTOC flags
const uint8_t NoOffset[4] = {0xFF, 0xFF, 0xFF, 0xFF}; // CHAP: the times say where, not bytes

// One frame, at the top level or nested in a CHAP body. Body stays raw, so Id3v2WithChapters can
// carry over frames this code does not interpret.
struct TFrame {
    std::string Id;
    std::vector<uint8_t> Body;
    uint8_t Flags[2] = {0, 0};
    // Not compressed, encrypted, grouped or unsynchronised: its body reads as it lies.
    bool Plain() const { return Flags[1] == 0; }
};

void PutBigEndian(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}

// Seven bits a byte with the top bit clear: 300 becomes 00 00 02 2C, where PutBigEndian gives 00
// 00 01 2C. Bits above the 28th are dropped, so Render refuses sizes that need them.
void PutSyncSafe(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 21; shift >= 0; shift -= 7)
        out.push_back(uint8_t((v >> shift) & 0x7F));
}

uint32_t BigEndian(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

uint32_t SyncSafe(const uint8_t* p) {
    return uint32_t(p[0] & 0x7F) << 21 | uint32_t(p[1] & 0x7F) << 14 | uint32_t(p[2] & 0x7F) << 7 |
           (p[3] & 0x7F);
}

void PutFrame(std::vector<uint8_t>& out, const TFrame& frame) {
    out.insert(out.end(), frame.Id.begin(), frame.Id.end());
    PutSyncSafe(out, uint32_t(frame.Body.size()));
    out.push_back(frame.Flags[0]);
    out.push_back(frame.Flags[1]);
    out.insert(out.end(), frame.Body.begin(), frame.Body.end());
}

TFrame TextFrame(const std::string& id, const std::string& text) {
    TFrame frame{id, {Utf8}};
    frame.Body.insert(frame.Body.end(), text.begin(), text.end());
    return frame;
}

std::string ChapterId(size_t index) {
    return "chp" + std::to_string(index + 1);
}

// CHAP frames, in start order, then the table that lists them.
std::vector<TFrame> ChapterFrames(std::vector<TChapterMark> marks, uint32_t endMs) {
    std::vector<TFrame> frames;
    if (marks.empty()) return frames;
    std::stable_sort(marks.begin(), marks.end(), [](const TChapterMark& a, const TChapterMark& b) {
        return a.StartMs < b.StartMs;
    });
    // The count is a single byte, so callers must turn away more than MaxChapterMarks marks first.
    // Two marks give "toc", 0, 3, 2, then "chp1", 0, "chp2", 0.
    TFrame toc{"CTOC", {'t', 'o', 'c', 0, TopLevelOrdered, uint8_t(marks.size())}};
    for (size_t i = 0; i < marks.size(); ++i) {
        const std::string id = ChapterId(i);
        TFrame chapter{"CHAP", {}};
        chapter.Body.insert(chapter.Body.end(), id.begin(), id.end());
        chapter.Body.push_back(0);
        const uint32_t end = i + 1 < marks.size() ? marks[i + 1].StartMs : endMs;
        // Times take four bytes whatever their value, so AddMarker can test the fit with
        // UINT32_MAX before the real end is known.
        PutBigEndian(chapter.Body, marks[i].StartMs);
        // An end before the start is raised to it: a last mark at 5000 with endMs 4000 runs from
        // 5000 to 5000.
        PutBigEndian(chapter.Body, std::max(end, marks[i].StartMs));
        chapter.Body.insert(chapter.Body.end(), NoOffset, NoOffset + 4);
        chapter.Body.insert(chapter.Body.end(), NoOffset, NoOffset + 4);
        PutFrame(chapter.Body, TextFrame("TIT2", marks[i].Title));
        frames.push_back(std::move(chapter));
        toc.Body.insert(toc.Body.end(), id.begin(), id.end());
        toc.Body.push_back(0);
    }
    frames.push_back(std::move(toc));
    return frames;
}

std::vector<uint8_t> Render(const std::vector<TFrame>& frames, size_t size) {
    std::vector<uint8_t> block{'I', 'D', '3', 4, 0, 0};
    // The header's own ten bytes are not counted. A smaller size gives 0 instead of wrapping, and
    // the block is then refused below as longer than size.
    PutSyncSafe(block, uint32_t(size > HeaderBytes ? size - HeaderBytes : 0));
    for (const TFrame& frame : frames)
        PutFrame(block, frame);
    // The sizes are 28-bit numbers; padding is zeros.
    if (block.size() > size || size - HeaderBytes >= (1u << 28)) return {};
    block.resize(size, 0);
    return block;
}

// The frames of a tag's body, as far as they can be read: `version` 3 or 4.
std::vector<TFrame> FramesOf(const uint8_t* body, size_t size, uint8_t version) {
    std::vector<TFrame> frames;
    size_t at = 0;
    // A zero where an identifier would start is padding, and fewer than ten bytes cannot hold a
    // frame header; either ends the walk.
    while (at + HeaderBytes <= size && body[at] != 0) {
        const uint8_t* h = body + at;
        // 00 00 02 2C is 300 in version 4 but 556 in version 3.
        const uint32_t length = version == 4 ? SyncSafe(h + 4) : BigEndian(h + 4);
        // The loop condition keeps this subtraction from wrapping. A frame running past the end
        // stops the walk, and those before it are kept.
        if (length > size - at - HeaderBytes) break;
        TFrame frame{std::string(reinterpret_cast<const char*>(h), 4), {}, {h[8], h[9]}};
        frame.Body.assign(h + HeaderBytes, h + HeaderBytes + length);
        frames.push_back(std::move(frame));
        at += HeaderBytes + length;
    }
    return frames;
}

// The tag's body and version, past the extended header; none for a block that is no tag this
// code reads (ID3v2.2, an unsynchronised one).
struct TTagBody {
    // Points into the caller's block, which must outlive it.
    const uint8_t* Data = nullptr;
    size_t Size = 0;
    uint8_t Version = 0;
};
std::optional<TTagBody> BodyOf(const uint8_t* block, size_t size) {
    if (size < HeaderBytes) return std::nullopt;
    const uint64_t whole = Id3v2BlockBytes(block);
    const uint8_t version = block[3], flags = block[5];
    if (whole == 0 || whole > size || (version != 3 && version != 4) || (flags & 0x80))
        return std::nullopt;
    TTagBody body{block + HeaderBytes, size_t(SyncSafe(block + 6)), version};
    if (flags & 0x40) { // extended header
        if (body.Size < 4) return std::nullopt;
        // A version 4 size counts its own four bytes, a version 3 size does not: 6 skips 6 bytes
        // in the first and 10 in the second.
        const size_t extended =
            version == 4 ? SyncSafe(body.Data) : size_t(BigEndian(body.Data)) + 4;
        if (extended > body.Size) return std::nullopt;
        body.Data += extended;
        body.Size -= extended;
    }
    return body;
}

// Converts a text frame's body to UTF-8; the first byte names the encoding. Text stops at the
// first zero or the body's end, so of several values only the first is returned.
std::string TextOf(const std::vector<uint8_t>& body) {
    if (body.empty()) return {};
    std::string text(body.begin() + 1, body.end());
    switch (body[0]) {
    case 0: { // Latin-1
        std::string utf8;
        for (unsigned char c : text) {
            if (c == 0) break;
            if (c < 0x80) {
                utf8 += char(c);
            } else {
                // 0xE9 becomes C3 A9: the top two bits go into the first byte, the low six into
                // the second.
                utf8 += char(0xC0 | c >> 6);
                utf8 += char(0x80 | (c & 0x3F));
            }
        }
        return utf8;
    }
    case 3:
        return text.substr(0, text.find('\0'));
    default: { // UTF-16, with or without its byte order mark: read as far as it is plain
        // The encoding byte sets the starting byte order; a byte order mark overrides it and is
        // skipped.
        bool bigEndian = body[0] == 2;
        size_t i = 1;
        if (body.size() >= 3 && body[1] == 0xFE && body[2] == 0xFF) bigEndian = true, i = 3;
        if (body.size() >= 3 && body[1] == 0xFF && body[2] == 0xFE) bigEndian = false, i = 3;
        std::string utf8;
        for (; i + 1 < body.size(); i += 2) {
            const uint32_t c = bigEndian ? body[i] << 8 | body[i + 1] : body[i + 1] << 8 | body[i];
            if (c == 0) break;
            if (c < 0x80) {
                utf8 += char(c);
            } else if (c < 0x800) {
                utf8 += char(0xC0 | c >> 6);
                utf8 += char(0x80 | (c & 0x3F));
            } else if (c < 0xD800 || c > 0xDFFF) {
                utf8 += char(0xE0 | c >> 12);
                utf8 += char(0x80 | ((c >> 6) & 0x3F));
                utf8 += char(0x80 | (c & 0x3F));
            }
        }
        return utf8;
    }
    }
}

} // namespace

std::vector<uint8_t> Id3v2HeadBlock(const TId3v2Tags& tags, const std::vector<TChapterMark>& marks,
                                    uint32_t endMs, size_t size) {
    if (marks.size() > MaxChapterMarks) return {};
    std::vector<TFrame> frames;
    for (int i = 0; i < tags.KeyCount(); ++i) {
        const std::string key = tags.KeyName(i);
        const std::string text = tags.AsString(key);
        if (key.size() == 4 && key[0] == 'T' && !text.empty())
            frames.push_back(TextFrame(key, text));
    }
    for (TFrame& frame : ChapterFrames(marks, endMs))
        frames.push_back(std::move(frame));
    return Render(frames, size);
}

std::vector<uint8_t> Id3v2WithChapters(const std::vector<uint8_t>& block,
                                       const std::vector<TChapterMark>& marks, uint32_t endMs) {
    const std::optional<TTagBody> body = BodyOf(block.data(), block.size());
    // Testing body first guarantees that block[5] exists. An extended header is refused because
    // Render writes a header without one.
    if (!body || body->Version != 4 || (block[5] & 0x40) || marks.size() > MaxChapterMarks)
        return {};
    std::vector<TFrame> frames;
    // The old chapters and their table are dropped together, so empty marks leave a block without
    // chapters.
    for (TFrame& frame : FramesOf(body->Data, body->Size, 4))
        if (frame.Id != "CHAP" && frame.Id != "CTOC") frames.push_back(std::move(frame));
    for (TFrame& frame : ChapterFrames(marks, endMs))
        frames.push_back(std::move(frame));
    return Render(frames, block.size());
}

std::vector<TChapterMark> Id3v2Chapters(const uint8_t* block, size_t size) {
    std::vector<TChapterMark> marks;
    const std::optional<TTagBody> body = BodyOf(block, size);
    if (!body) return marks;
    for (const TFrame& frame : FramesOf(body->Data, body->Size, body->Version)) {
        if (frame.Id != "CHAP" || !frame.Plain()) continue;
        const auto idEnd = std::find(frame.Body.begin(), frame.Body.end(), 0);
        // Without a zero in the body, times lands past its end and the length check below skips
        // the frame.
        const size_t times = size_t(idEnd - frame.Body.begin()) + 1;
        // The sixteen bytes are the start, the end and two offsets; only the start is used.
        if (times + 16 > frame.Body.size()) continue;
        TChapterMark mark{BigEndian(frame.Body.data() + times), {}};
        const size_t subAt = times + 16;
        for (const TFrame& sub :
             FramesOf(frame.Body.data() + subAt, frame.Body.size() - subAt, body->Version))
            if (sub.Id == "TIT2" && sub.Plain()) mark.Title = TextOf(sub.Body);
        marks.push_back(std::move(mark));
    }
    // Chapters may lie in any order in the block; equal starts keep the order they were found in.
    std::stable_sort(marks.begin(), marks.end(), [](const TChapterMark& a, const TChapterMark& b) {
        return a.StartMs < b.StartMs;
    });
    return marks;
}
