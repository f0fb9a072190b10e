#pragma once

// Cutting UTF-8 names the way the sound cards' fixed name buffers cut them: in characters, never
// in the middle of one.

#include <string>

inline std::string CutToCharacters(const std::string& text, size_t count) {
    size_t characters = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool starts = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        if (starts && characters++ == count) return text.substr(0, i);
    }
    return text;
}
