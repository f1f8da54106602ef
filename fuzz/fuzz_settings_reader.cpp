// Reads and edits arbitrary settings-file texts. The input is
// section NUL key NUL value NUL file text (missing parts take fixed names).
// Checks that an edit reads back the value written (when reading keeps it
// whole), leaves every other entry as it read before, is refused only for
// names or values that cannot stand in a file, and that repeating it changes
// nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/profile_text.h"

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == '\x1a';
}

std::string Trimmed(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsSpace(text[begin])) ++begin;
    while (end > begin && IsSpace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

bool SameName(const std::string& a, const std::string& b) {
    const std::string x = Trimmed(a);
    const std::string y = Trimmed(b);
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const char p = (x[i] >= 'a' && x[i] <= 'z') ? static_cast<char>(x[i] - 32) : x[i];
        const char q = (y[i] >= 'a' && y[i] <= 'z') ? static_cast<char>(y[i] - 32) : y[i];
        if (p != q) return false;
    }
    return true;
}

bool HasLineBreak(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

bool MayBeRefused(const std::string& section, const std::string& key, const std::string& value) {
    const std::string s = Trimmed(section);
    const std::string k = Trimmed(key);
    return s.empty() || k.empty() || HasLineBreak(s) || HasLineBreak(k) || HasLineBreak(value) ||
           k.find('=') != std::string::npos || k.front() == '[';
}

bool ReadsBackWhole(const std::string& value) {
    if (value.size() > platform::kProfileValueMaxLength || value != Trimmed(value)) return false;
    const bool quoted =
        value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
    return !quoted;
}

// The value read, or nullopt for an absent entry (which alone gives back
// each of two different defaults).
std::optional<std::string> Lookup(const std::string& text, const std::string& section,
                                  const std::string& key) {
    std::string read = platform::ProfileLookup(text, section, key, "0");
    if (read != platform::ProfileLookup(text, section, key, "1")) return std::nullopt;
    return read;
}

std::string NextPart(const std::string& input, std::size_t& position, const char* fallback) {
    const std::size_t end = input.find('\0', position);
    if (end == std::string::npos) return fallback;
    const std::string part = input.substr(position, end - position);
    position = end + 1;
    return part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::size_t position = 0;
    const std::string section = NextPart(input, position, "Serial");
    const std::string key = NextPart(input, position, "SN");
    const std::string value = NextPart(input, position, "J2000001");
    const std::string text = input.substr(position);
    const std::optional<std::string> before = Lookup(text, section, key);
    if (before && before->size() > platform::kProfileValueMaxLength) abort();

    const std::optional<std::string> edited = platform::ProfileWithValue(text, section, key, value);
    if (!edited) {
        if (!MayBeRefused(section, key, value)) abort();
        return 0;
    }
    const std::optional<std::string> after = Lookup(*edited, section, key);
    if (!after || (ReadsBackWhole(value) && *after != value)) abort();
    if (platform::ProfileWithValue(*edited, section, key, value) != edited) abort();

    // Entries other than the one written read as they did.
    const std::string firstLineKey = text.substr(0, text.find_first_of("=\n"));
    const std::vector<std::pair<std::string, std::string>> others = {
        {section, "Prefix"}, {section, firstLineKey}, {"USB", key}, {"USB", "VID"}, {value, key}};
    for (const auto& [otherSection, otherKey] : others) {
        if (SameName(otherSection, section) && SameName(otherKey, key)) continue;
        if (Lookup(text, otherSection, otherKey) != Lookup(*edited, otherSection, otherKey)) abort();
    }
    return 0;
}
