/*
 * Passes the key of each APEv2 item to AddKey on construction, in a fixed order; the strings match
 * those the header's accessors use.
 */
#include "APEv2Tags.h"

TAPEv2Tags::TAPEv2Tags() {
    for (const char* key :
         {"Artist",       "Composer",        "Album",    "Debut album", "Publisher",
          "Conductor",    "Copyright",       "ISBN",     "ISRC",        "EAN/UPC",
          "LC",           "Catalog",         "Language", "Genre",       "Year",
          "Record Date",  "Record Location", "File",     "Related",     "Abstract",
          "Bibliography", "Track",           "Title",    "Subtitle",    "Comment"})
        AddKey(key);
}
