#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TId3v2Tags;

// The ID3v2.4 block a recording starts with: the recording's text frames (its date, its encoder),
// and its markers as chapters, one CHAP frame each (start and end in milliseconds, a TIT2
// sub-frame with its name) under one top-level ordered CTOC frame, which is how players list
// them. The block is padded to a size fixed when the recording starts, so that the markers are
// written over the padding at the end, in place, without moving a byte of audio.

struct TChapterMark {
    uint32_t StartMs = 0;
    std::string Title; // UTF-8
    bool operator==(const TChapterMark&) const = default;
};

// A table of contents holds at most 255 entries.
constexpr size_t MaxChapterMarks = 255;

// The block of `tags`' text frames (those with a four-letter identifier starting with T) and
// `marks` (in order; each ends where the next starts, the last at `endMs`), padded to `size`
// bytes; empty when it does not fit, or with more than MaxChapterMarks marks.
std::vector<uint8_t> Id3v2HeadBlock(const TId3v2Tags& tags, const std::vector<TChapterMark>& marks,
                                    uint32_t endMs, size_t size);

// `block` (an ID3v2.4 block, as read from a file's head) with its chapters replaced by `marks`,
// its other frames kept, at the same size; empty when it is no ID3v2.4 block or they do not fit.
std::vector<uint8_t> Id3v2WithChapters(const std::vector<uint8_t>& block,
                                       const std::vector<TChapterMark>& marks, uint32_t endMs);

// The chapters of an ID3v2.3 or ID3v2.4 block (any tagger's), by start time; none for anything
// it cannot read.
std::vector<TChapterMark> Id3v2Chapters(const uint8_t* block, size_t size);
