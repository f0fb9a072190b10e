/*
 * Reads and writes single values of INI files while leaving the rest of the text as it stands.
 * Lines cuts the text into views with their offsets, SectionOf and EntryOf recognise what a line
 * is, and IniFind and IniReplace walk these lines without touching the disk. The functions taking
 * a path wrap them: a read loads the whole file each time, and a write builds the new text, puts
 * it in a temporary file and renames that over the old one.
 */
#include "IniFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sstream>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace {

std::string_view Trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

// The sizes are compared first because strncasecmp looks at a.size() characters only, and a view
// need not end in a null. Case is ignored, so "Name" matches "name".
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The text is a view into the string given to Lines, which must outlive it.
struct Line {
    std::string_view text; // without its line ending
    size_t start, end;     // of the whole line, ending included
};

// "a=1\r\nb" gives "a=1" from 0 to 5 and "b" from 5 to 6. Each line starts where the one before
// ends, so the offsets cover the whole text; a final newline adds no empty line.
std::vector<Line> Lines(std::string_view text) {
    std::vector<Line> lines;
    size_t at = 0;
    while (at < text.size()) {
        const size_t newline = text.find('\n', at);
        const size_t end = newline == std::string_view::npos ? text.size() : newline + 1;
        std::string_view body =
            text.substr(at, (newline == std::string_view::npos ? end : newline) - at);
        if (!body.empty() && body.back() == '\r') body.remove_suffix(1);
        lines.push_back({body, at, end});
        at = end;
    }
    return lines;
}

// The section a line opens, if it is a section line.
std::optional<std::string_view> SectionOf(std::string_view line) {
    const std::string_view t = Trim(line);
    if (t.empty() || t.front() != '[') return std::nullopt;
    const auto close = t.find(']');
    // An unclosed bracket opens no section; whatever follows the closing one is ignored.
    if (close == std::string_view::npos) return std::nullopt;
    return Trim(t.substr(1, close - 1));
}

// The key and value of a key line.
std::optional<std::pair<std::string_view, std::string_view>> EntryOf(std::string_view line) {
    const std::string_view t = Trim(line);
    if (t.empty() || t.front() == ';' || t.front() == '#') return std::nullopt;
    // The first equals sign separates, so "k=a=b" has the value "a=b".
    const auto equals = t.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    return std::make_pair(Trim(t.substr(0, equals)), Trim(t.substr(equals + 1)));
}

// Removes one pair of matching quotes, which lets a value keep spaces at its ends. The size check
// keeps a lone quote from being taken for both ends.
std::string Unquoted(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

// An empty file gives an empty string; nullopt means it could not be opened.
std::optional<std::string> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A new file beside `path` under a name nobody can have placed beforehand, created exclusively
// and never through a link: in a folder others may write into, a fixed name could be a link to a
// file of the user's that the write would then replace. -1 when none can be made.
int CreateTemporaryBeside(const std::string& path, std::string& temporary) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".%08x%08x", random(), random());
        temporary = path + suffix;
        int handle;
        do {
            handle = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            0666);
        } while (handle < 0 && errno == EINTR);
        // Only a name already taken is worth another try; any other error would come back with
        // every name.
        if (handle >= 0 || errno != EEXIST) return handle;
    }
    return -1;
}

// write may accept only part of the text, so the loop goes on from what was put. Zero counts as
// failure, or the loop might never end.
bool WriteAll(int handle, const std::string& text) {
    for (size_t done = 0; done < text.size();) {
        const ssize_t put = ::write(handle, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += size_t(put);
    }
    return true;
}

} // namespace

std::optional<std::string> IniFind(std::string_view text, std::string_view section,
                                   std::string_view key) {
    bool inSection = false;
    for (const Line& line : Lines(text)) {
        if (auto name = SectionOf(line.text)) {
            // Decided anew at each section line, so a section that appears twice is searched in
            // both places and the first matching key wins.
            inSection = SameName(*name, section);
            continue;
        }
        if (!inSection) continue;
        if (auto entry = EntryOf(line.text); entry && SameName(entry->first, key))
            return Unquoted(entry->second);
    }
    return std::nullopt;
}

std::string IniReplace(std::string_view text, std::string_view section, std::string_view key,
                       std::string_view value) {
    // A single CRLF anywhere makes it the ending for lines that have none to copy.
    const bool crlf = text.find("\r\n") != std::string_view::npos;
    const std::string eol = crlf ? "\r\n" : "\n";
    const std::string entry = std::string(key) + "=" + std::string(value) + eol;
    const auto lines = Lines(text);
    bool inSection = false;
    std::optional<size_t> sectionEnd; // where a new key of the section goes
    for (const Line& line : lines) {
        if (auto name = SectionOf(line.text)) {
            // Only the first section of that name is edited. A key added there comes before one in
            // a later duplicate, so IniFind returns the new value.
            if (inSection) break;
            inSection = SameName(*name, section);
            if (inSection) sectionEnd = line.end;
            continue;
        }
        if (!inSection) continue;
        if (auto found = EntryOf(line.text); found && SameName(found->first, key)) {
            // Replace this line, keeping its own line ending.
            const std::string ending =
                line.end > line.start + line.text.size()
                    ? std::string(text.substr(line.start + line.text.size(),
                                              line.end - line.start - line.text.size()))
                    : std::string();
            return std::string(text.substr(0, line.start)) + std::string(key) + "=" +
                   std::string(value) + ending + std::string(text.substr(line.end));
        }
        // Blank lines do not move the insertion point: adding y=2 to "[a]\nx=1\n\n[b]\n" puts it
        // at offset 8, right after x=1 and before the blank line.
        if (!Trim(line.text).empty()) sectionEnd = line.end;
    }
    if (sectionEnd) {
        std::string before(text.substr(0, *sectionEnd));
        // The new line ends as the line before it does.
        const std::string ending =
            before.size() >= 2 && before.compare(before.size() - 2, 2, "\r\n") == 0 ? "\r\n"
            : before.empty() || before.back() != '\n'                               ? eol
                                                                                    : "\n";
        // A last line without an ending gets one first, or the new key would be glued to it.
        if (!before.empty() && before.back() != '\n') before += ending;
        return before + std::string(key) + "=" + std::string(value) + ending +
               std::string(text.substr(*sectionEnd));
    }
    // No such section: it is added at the end with its key, so an empty text becomes "[s]\nk=v\n".
    std::string out(text);
    if (!out.empty() && out.back() != '\n') out += eol;
    return out + "[" + std::string(section) + "]" + eol + entry;
}

std::optional<std::string> IniRead(const std::string& path, const std::string& section,
                                   const std::string& key) {
    const auto text = ReadFile(path);
    if (!text) return std::nullopt;
    return IniFind(*text, section, key);
}

std::string IniReadString(const std::string& path, const std::string& section,
                          const std::string& key, const std::string& defaultValue) {
    // The default stands in for a missing file, section or key; a key present with nothing after
    // its equals sign gives an empty string.
    return IniRead(path, section, key).value_or(defaultValue);
}

int32_t IniReadInteger(const std::string& path, const std::string& section, const std::string& key,
                       int32_t defaultValue) {
    const auto value = IniRead(path, section, key);
    if (!value) return defaultValue;
    size_t used = 0;
    try {
        // stol stops at the first character that is no digit, so "12 px" reads as 12. It throws
        // when there is no number or one too large for long, and the default is returned.
        const long number = std::stol(*value, &used, 10);
        if (number < INT32_MIN || number > INT32_MAX) return defaultValue;
        return static_cast<int32_t>(number);
    } catch (...) {
        return defaultValue;
    }
}

bool IniWriteString(const std::string& path, const std::string& section, const std::string& key,
                    const std::string& value) {
    if (section.empty() || key.empty()) return false;
    // A file that does not exist yet starts as empty text.
    const std::string text = IniReplace(ReadFile(path).value_or(""), section, key, value);
    std::string temporary;
    const int handle = CreateTemporaryBeside(path, temporary);
    if (handle < 0) return false;
    const bool written = WriteAll(handle, text);
    // close comes first in the condition so that the handle is released even after a failed write;
    // its own error also counts, as a write error may be reported only then.
    if (::close(handle) != 0 || !written) {
        std::remove(temporary.c_str());
        return false;
    }
    // The temporary file is in the same folder, so the rename replaces the old file in one step: a
    // reader opens either the old text or the new, and a failure before this leaves the old one in
    // place.
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}
