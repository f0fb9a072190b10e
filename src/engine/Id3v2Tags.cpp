/*
 * Adds both spellings of each property's key, so UseFourLetterIds may take either value; TDRC and
 * TSSE have one.
 */
#include "Id3v2Tags.h"

TId3v2Tags::TId3v2Tags() {
    for (const char* key : {"TAL",  "TALB", "TP1",  "TPE1", "TCO",  "TCON", "TT2",  "TIT2", "TRK",
                            "TRCK", "TYE",  "TYER", "COM",  "COMM", "TCM",  "TCOM", "TEN",  "TENC",
                            "TCR",  "TCOP", "TLA",  "TLAN", "WXX",  "WXXX", "TDRC", "TSSE"})
        AddKey(key);
}
