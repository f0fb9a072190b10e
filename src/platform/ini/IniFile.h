#pragma once

// Settings in the standard INI layout, one value per call, as private-profile access works: each
// call opens the file, reads or writes one value and closes it. Section and key names compare
// without regard to case; a missing file, section or key gives the default. Writing keeps every
// other line as it was and replaces the file in one step, so a failed write loses nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

std::optional<std::string> IniRead(const std::string& path, const std::string& section,
                                   const std::string& key);
std::string IniReadString(const std::string& path, const std::string& section,
                          const std::string& key, const std::string& defaultValue);
// The whole number at the start of the value (a sign allowed), the default when there is none.
int32_t IniReadInteger(const std::string& path, const std::string& section, const std::string& key,
                       int32_t defaultValue);
// False when the file cannot be written; the file is then unchanged.
bool IniWriteString(const std::string& path, const std::string& section, const std::string& key,
                    const std::string& value);

// The same on the text of a file, for the functions above and for tests.
std::optional<std::string> IniFind(std::string_view text, std::string_view section,
                                   std::string_view key);
std::string IniReplace(std::string_view text, std::string_view section, std::string_view key,
                       std::string_view value);
