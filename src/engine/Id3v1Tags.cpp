/*
 * Keeps tag values under text keys, maps genre names to numbers through a fixed table, and packs
 * the tags into the 128-byte block. Setters store values by key, and the getters convert them
 * back, replacing an unusable genre number with the default. Id3v1Block reads through those
 * getters, but leaves out the track and the stored genre.
 */
#include "Id3v1Tags.h"

#include <algorithm>
#include <cstring>

#include <strings.h>

// The position in the table is the genre number, so entries must not be reordered or removed.
// SetGenre matches against these exact spellings, ignoring case.
const std::array<std::string_view, 148> Id3v1Genres = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz",
    "Metal", "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno",
    "Industrial", "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno",
    "Ambient", "Trip-Hop", "Vocal", "Jazz+Funk", "Fusion", "Trance", "Classical", "Instrumental",
    "Acid", "House", "Game", "Sound Clip", "Gospel", "Noise", "AlternRock", "Bass", "Soul", "Punk",
    "Space", "Meditative", "Instrumental Pop", "Instrumental Rock", "Ethnic", "Gothic", "Darkwave",
    "Techno-Industrial", "Electronic", "Pop-Folk", "Eurodance", "Dream", "Southern Rock", "Comedy",
    "Cult", "Gangsta", "Top 40", "Christian Rap", "Pop/Funk", "Jungle", "Native American",
    "Cabaret", "New Wave", "Psychadelic", "Rave", "Showtunes", "Trailer", "Lo-Fi", "Tribal",
    "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical", "Rock & Roll", "Hard Rock",
    // Extensions, 80 to 147.
    "Folk", "Folk-Rock", "National Folk", "Swing", "Fast Fusion", "Bebob", "Latin", "Revival",
    "Celtic", "Bluegrass", "Avantgarde", "Gothic Rock", "Progressive Rock", "Psychedelic Rock",
    "Symphonic Rock", "Slow Rock", "Big Band", "Chorus", "Easy Listening", "Acoustic", "Humour",
    "Speech", "Chanson", "Opera", "Chamber Music", "Sonata", "Symphony", "Booty Bass", "Primus",
    "Porn Groove", "Satire", "Slow Jam", "Club", "Tango", "Samba", "Folklore", "Ballad",
    "Power Ballad", "Rhythmic Soul", "Freestyle", "Duet", "Punk Rock", "Drum Solo", "A capella",
    "Euro-House", "Dance Hall", "Goa", "Drum & Bass", "Club-House", "Hardcore", "Terror", "Indie",
    "BritPop", "Negerpunk", "Polsk Punk", "Beat", "Christian Gangsta Rap", "Heavy Metal",
    "Black Metal", "Crossover", "Contemporary Christian", "Christian Rock", "Merengue", "Salsa",
    "Thrash Metal", "Anime", "JPop", "Synthpop"};

TId3v1Tags::TId3v1Tags() {
    AddKey("artist");
    AddKey("album");
    // A new tag set starts as genre 12, "Other".
    AddKey("genre", DefaultGenreId);
    AddKey("year");
    AddKey("track");
    AddKey("title");
    AddKey("comment");
}

std::string TId3v1Tags::Artist() const {
    // Held in a local because get_if returns a pointer into it.
    const TTagValue value = GetValue("artist");
    if (auto* text = std::get_if<std::string>(&value)) return *text;
    return {};
}

TId3v1TagsGenreId TId3v1Tags::GenreId() const {
    const int32_t id = AsInteger("genre");
    // A stored 200 or -1 becomes 12, which keeps the unchecked table index in Genre() within
    // bounds.
    return static_cast<TId3v1TagsGenreId>(
        id >= 0 && id < int32_t(Id3v1Genres.size()) ? id : DefaultGenreId);
}

void TId3v1Tags::SetGenre(const std::string& name) {
    const auto first = name.find_first_not_of(" \t\r\n");
    // A blank name leaves the genre as it was.
    if (first == std::string::npos) return;
    const auto last = name.find_last_not_of(" \t\r\n");
    // For " rock " first is 1 and last is 4, giving the 4 characters "rock", which match entry 17.
    const std::string trimmed = name.substr(first, last - first + 1);
    for (size_t i = 0; i < Id3v1Genres.size(); ++i) {
        const auto& genre = Id3v1Genres[i];
        // Equal lengths are required first, so "Rock" cannot match the start of "Rock & Roll" and
        // the comparison stays inside both texts.
        if (genre.size() == trimmed.size() &&
            strncasecmp(genre.data(), trimmed.data(), genre.size()) == 0) {
            SetGenreId(static_cast<TId3v1TagsGenreId>(i));
            return;
        }
    }
}

std::vector<uint8_t> Id3v1Block(const TId3v1Tags& tags) {
    // Zero filling pads the short fields, so put copies only the text itself.
    std::vector<uint8_t> block(128, 0);
    std::memcpy(block.data(), "TAG", 3);
    auto put = [&](size_t at, const std::string& text) {
        // Text is cut at 30 bytes, not characters, and a full field has no terminator.
        std::memcpy(block.data() + at, text.data(), std::min<size_t>(text.size(), 30));
    };
    put(3, tags.Title());
    put(33, tags.Artist());
    put(63, tags.Album());
    const uint16_t year = tags.Year();
    const std::string yearText = std::to_string(year);
    // The field holds exactly four digits: 1999 fills bytes 93 to 96, while 0 or 850 leaves them
    // zero.
    if (year != 0 && yearText.size() == 4) std::memcpy(block.data() + 93, yearText.data(), 4);
    // The comment ends at byte 126, just before the genre byte.
    put(97, tags.Comment());
    // No genre: 255 by the format's convention. A zero there reads as genre 0, "Blues", in every
    // player.
    block[127] = 0xFF;
    return block;
}
