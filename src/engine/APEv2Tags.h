/*
 * Gives each APEv2 item a typed pair of accessors over the key and value store of the base class.
 * A getter reads its item by key with AsString and a setter writes it with SetValue, so the class
 * holds no data of its own. The constructor hands the same keys to AddKey, so a property added
 * here needs its key there too, spelled alike.
 */
#pragma once

#include "AuTags.h"

// APEv2 items, one key per property.
class TAPEv2Tags : public TAuTags {
public:
    TAPEv2Tags();

// Expands to a getter and a setter: Artist gives Artist() and SetArtist(v). The key is a separate
// argument because it can differ from the method name, as with BarCode, which is stored under
// "EAN/UPC".
#define LUTEM_APEV2_TEXT(Property, KeyName)                                                        \
    std::string Property() const {                                                                 \
        return AsString(KeyName);                                                                  \
    }                                                                                              \
    void Set##Property(const std::string& v) {                                                     \
        SetValue(KeyName, v);                                                                      \
    }

    LUTEM_APEV2_TEXT(Artist, "Artist")
    LUTEM_APEV2_TEXT(Composer, "Composer")
    LUTEM_APEV2_TEXT(Album, "Album")
    LUTEM_APEV2_TEXT(DebutAlbum, "Debut album")
    LUTEM_APEV2_TEXT(Publisher, "Publisher")
    LUTEM_APEV2_TEXT(Conductor, "Conductor")
    LUTEM_APEV2_TEXT(Copyright, "Copyright")
    LUTEM_APEV2_TEXT(ISBN, "ISBN")
    LUTEM_APEV2_TEXT(ISRC, "ISRC")
    LUTEM_APEV2_TEXT(BarCode, "EAN/UPC")
    LUTEM_APEV2_TEXT(LabelCode, "LC")
    LUTEM_APEV2_TEXT(Catalog, "Catalog")
    LUTEM_APEV2_TEXT(Language, "Language")
    LUTEM_APEV2_TEXT(Genre, "Genre")
    LUTEM_APEV2_TEXT(Year, "Year")
    LUTEM_APEV2_TEXT(RecordDate, "Record Date")
    LUTEM_APEV2_TEXT(RecordLocation, "Record Location")
    LUTEM_APEV2_TEXT(File_, "File")
    LUTEM_APEV2_TEXT(Related, "Related")
    LUTEM_APEV2_TEXT(Abstract, "Abstract")
    LUTEM_APEV2_TEXT(Bibliography, "Bibliography")
    LUTEM_APEV2_TEXT(Track, "Track")
    LUTEM_APEV2_TEXT(Title, "Title")
    LUTEM_APEV2_TEXT(SubTitle, "Subtitle")
    LUTEM_APEV2_TEXT(Comment, "Comment")
#undef LUTEM_APEV2_TEXT
};
