#pragma once

// MP3 files of a 1 kHz tone made with the recorder's own MP3 sink, for the sink's and the
// reader's tests.

#include "MP3Out.h"

#include <string>

// Encodes `seconds` of the tone at 44.1 kHz; returns the sink's error text (empty on success).
std::string EncodeToneFile(const std::string& path, double seconds, uint32_t channels,
                           TMP3BitRate rate, TMP3Mode mode);
