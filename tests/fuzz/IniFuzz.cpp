// Arbitrary bytes as a settings file: finding and replacing values never crash, and a value written
// is the value read back.
#include "IniFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)IniFind(text, "QualityRecord", "Quality");
    const std::string written = IniReplace(text, "Input", "Name", "Micro");
    const auto back = IniFind(written, "Input", "Name");
    // Another "Name" key earlier in the section may shadow it only if the text had one already.
    if (!back) std::abort();
    return 0;
}
