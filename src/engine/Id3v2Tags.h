/*
 * Gives each text property a getter and setter over values the base class stores by frame
 * identifier. Both pick their key through Key at the time of the call, so one flag steers them
 * all.
 */
#pragma once

#include "AuTags.h"

// ID3v2 frames: each property has an ID3v2.2 (three-letter) and an ID3v2.3 (four-letter) key;
// UseFourLetterIds (the default) picks the four-letter one.
class TId3v2Tags : public TAuTags {
public:
    TId3v2Tags();

    bool UseFourLetterIds() const { return FUseFourLetterIds; }
    // Changes only the flag and moves no values, so choose the spelling before setting properties.
    void SetUseFourLetterIds(bool v) { FUseFourLetterIds = v; }

// SetTitle writes under TIT2 with the flag set and under TT2 without it.
#define LUTEM_ID3V2_TEXT(Property, Three, Four)                                                    \
    std::string Property() const {                                                                 \
        return AsWideString(Key(Three, Four));                                                     \
    }                                                                                              \
    void Set##Property(const std::string& v) {                                                     \
        SetValue(Key(Three, Four), v);                                                             \
    }

    LUTEM_ID3V2_TEXT(Artist, "TP1", "TPE1")
    LUTEM_ID3V2_TEXT(Album, "TAL", "TALB")
    LUTEM_ID3V2_TEXT(Genre, "TCO", "TCON")
    LUTEM_ID3V2_TEXT(Year, "TYE", "TYER")
    LUTEM_ID3V2_TEXT(Track, "TRK", "TRCK")
    LUTEM_ID3V2_TEXT(Title, "TT2", "TIT2")
    LUTEM_ID3V2_TEXT(Comment, "COM", "COMM")
    LUTEM_ID3V2_TEXT(Composer, "TCM", "TCOM")
    LUTEM_ID3V2_TEXT(Encoder, "TEN", "TENC")
    LUTEM_ID3V2_TEXT(Copyright, "TCR", "TCOP")
    LUTEM_ID3V2_TEXT(Language, "TLA", "TLAN")
    LUTEM_ID3V2_TEXT(Link, "WXX", "WXXX")
    // ID3v2.4 only: when it was recorded (ISO 8601, "2026-12-18T21:30:00"), and what encoded it.
    LUTEM_ID3V2_TEXT(RecordingTime, "TDRC", "TDRC")
    LUTEM_ID3V2_TEXT(EncoderSettings, "TSSE", "TSSE")
#undef LUTEM_ID3V2_TEXT

private:
    const char* Key(const char* three, const char* four) const {
        return FUseFourLetterIds ? four : three;
    }
    // Id3v2HeadBlock passes over three-letter keys, so with this false only RecordingTime and
    // EncoderSettings, whose key is the same either way, are set where it looks.
    bool FUseFourLetterIds = true;
};
