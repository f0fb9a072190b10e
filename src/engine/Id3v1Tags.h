#pragma once

#include "AuTags.h"

#include <array>
#include <string_view>
#include <vector>

using TId3v1TagsGenreId = uint8_t; // 0..147

// The 148 genre names of ID3v1: the original 80 and the 68 extensions that followed.
extern const std::array<std::string_view, 148> Id3v1Genres;

class TId3v1Tags;
// The 128-byte ID3v1 block of the tags that closes every recording: "TAG", title, artist, album,
// year and comment; the genre byte says "none" (255).
std::vector<uint8_t> Id3v1Block(const TId3v1Tags& tags);

class TId3v1Tags : public TAuTags {
public:
    static constexpr int32_t DefaultGenreId = 12; // "Other"

    TId3v1Tags();

    std::string Title() const { return AsString("title"); }
    void SetTitle(const std::string& v) { SetValue("title", v); }
    // A number stored under "artist" reads as no artist at all.
    std::string Artist() const;
    void SetArtist(const std::string& v) { SetValue("artist", v); }
    std::string Album() const { return AsString("album"); }
    void SetAlbum(const std::string& v) { SetValue("album", v); }
    uint16_t Year() const { return static_cast<uint16_t>(AsInteger("year")); }
    void SetYear(uint16_t v) { SetValue("year", int32_t(v)); }
    std::string Comment() const { return AsString("comment"); }
    void SetComment(const std::string& v) { SetValue("comment", v); }
    uint8_t Track() const { return static_cast<uint8_t>(AsInteger("track")); }
    void SetTrack(uint8_t v) { SetValue("track", int32_t(v)); }
    std::string Genre() const { return std::string(Id3v1Genres[GenreId()]); }
    // Looks the trimmed name up, ignoring case; an unknown name changes nothing.
    void SetGenre(const std::string& name);
    TId3v1TagsGenreId GenreId() const;
    void SetGenreId(TId3v1TagsGenreId v) { SetValue("genre", int32_t(v)); }
};
