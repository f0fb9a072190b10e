// Arbitrary bytes as a settings file: finding and replacing values never crash, a value written is
// the value read back, and a value of another section is what it was.
#include "IniFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto quality = IniFind(text, "QualityRecord", "Quality");
    // Values as the recorder writes them: an input's name, a folder with spaces and accents.
    for (const std::string value : {"Micro", "/home/élève/Mes enregistrements/"}) {
        const std::string written = IniReplace(text, "Input", "Name", value);
        if (IniFind(written, "Input", "Name") != value) std::abort();
        if (IniFind(written, "QualityRecord", "Quality") != quality) std::abort();
    }
    return 0;
}
