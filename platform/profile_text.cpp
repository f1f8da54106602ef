#include "platform/profile_text.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace platform {
namespace {

bool IsProfileSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == '\x1a';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsProfileSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsProfileSpace(text.back())) text.remove_suffix(1);
    return text;
}

char FoldAsciiCase(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool NamesMatch(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldAsciiCase(a[i]) != FoldAsciiCase(b[i])) return false;
    }
    return true;
}

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// Where the first line begins: after a UTF-8 byte-order mark, which belongs
// to no line.
std::size_t TextBegin(const std::string& text) {
    return text.compare(0, kUtf8ByteOrderMark.size(), kUtf8ByteOrderMark) == 0 ? kUtf8ByteOrderMark.size()
                                                                               : 0;
}

// One line of the file as offsets into it: [begin, contentEnd) is the text,
// [contentEnd, end) its line end ("\r\n", "\n", "\r" or nothing at the
// file's end).
struct Line {
    std::size_t begin = 0;
    std::size_t contentEnd = 0;
    std::size_t end = 0;
};

Line LineAt(const std::string& text, std::size_t begin) {
    Line line;
    line.begin = begin;
    const std::size_t lineEnd = text.find_first_of("\r\n", begin);
    if (lineEnd == std::string::npos) {
        line.contentEnd = line.end = text.size();
        return line;
    }
    line.contentEnd = lineEnd;
    const bool crLf = text[lineEnd] == '\r' && lineEnd + 1 < text.size() && text[lineEnd + 1] == '\n';
    line.end = lineEnd + (crLf ? 2 : 1);
    return line;
}

enum class LineKind { SectionHead, Entry, Other };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    std::string_view name;     // section or key name, trimmed
    std::size_t equalsAt = 0;  // offset of an entry's "=" within the file
};

ParsedLine ParseLine(const std::string& text, const Line& line) {
    const std::string_view content(text.data() + line.begin, line.contentEnd - line.begin);
    ParsedLine parsed;
    const std::string_view trimmed = Trim(content);
    if (!trimmed.empty() && trimmed.front() == '[') {
        const std::size_t close = trimmed.rfind(']');
        if (close != std::string_view::npos) {
            parsed.kind = LineKind::SectionHead;
            parsed.name = Trim(trimmed.substr(1, close - 1));
            return parsed;
        }
    }
    const std::size_t equals = content.find('=');
    if (equals != std::string_view::npos) {
        parsed.kind = LineKind::Entry;
        parsed.name = Trim(content.substr(0, equals));
        parsed.equalsAt = line.begin + equals;
    }
    return parsed;
}

bool IsBlank(const std::string& text, const Line& line) {
    return Trim(std::string_view(text.data() + line.begin, line.contentEnd - line.begin)).empty();
}

// Where `key` of `section` stands, or where it would be added.
struct EntryPlace {
    bool sectionFound = false;
    Line lastNonBlankLineOfSection;  // the head itself when nothing follows it
    bool entryFound = false;
    Line entryLine;
    std::size_t equalsAt = 0;
};

EntryPlace FindEntry(const std::string& text, std::string_view section, std::string_view key) {
    EntryPlace place;
    if (section.empty() || key.empty()) return place;
    for (std::size_t begin = TextBegin(text); begin < text.size();) {
        const Line line = LineAt(text, begin);
        begin = line.end;
        const ParsedLine parsed = ParseLine(text, line);
        if (parsed.kind == LineKind::SectionHead) {
            if (place.sectionFound) break;  // only the first such section counts
            if (!NamesMatch(parsed.name, section)) continue;
            place.sectionFound = true;
            place.lastNonBlankLineOfSection = line;
            continue;
        }
        if (!place.sectionFound) continue;
        if (parsed.kind == LineKind::Entry && NamesMatch(parsed.name, key)) {
            place.entryFound = true;
            place.entryLine = line;
            place.equalsAt = parsed.equalsAt;
            break;
        }
        if (!IsBlank(text, line)) place.lastNonBlankLineOfSection = line;
    }
    return place;
}

std::string_view WithoutEnclosingQuotes(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// The line end of the file's first line; CR LF for a file without any.
std::string LineEndOf(const std::string& text) {
    const Line first = LineAt(text, TextBegin(text));
    return first.end > first.contentEnd ? text.substr(first.contentEnd, first.end - first.contentEnd)
                                        : "\r\n";
}

bool EndsInLineEnd(const std::string& text) {
    return !text.empty() && (text.back() == '\n' || text.back() == '\r');
}

bool HoldsLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace

bool ProfileEntryReadsBack(const std::string& section, const std::string& key, const std::string& value) {
    const std::string_view sectionName = Trim(section);
    const std::string_view keyName = Trim(key);
    return !sectionName.empty() && !keyName.empty() && !HoldsLineBreak(sectionName) &&
           !HoldsLineBreak(keyName) && !HoldsLineBreak(value) &&
           keyName.find('=') == std::string_view::npos && keyName.front() != '[';
}

bool HasUtf8ByteOrderMark(const std::string& fileText) {
    return TextBegin(fileText) != 0;
}

std::string ProfileLookup(const std::string& fileText, const std::string& section, const std::string& key,
                          const std::string& defaultValue) {
    return ProfileFind(fileText, section, key).value_or(defaultValue);
}

std::optional<std::string> ProfileFind(const std::string& fileText, const std::string& section,
                                       const std::string& key) {
    const EntryPlace place = FindEntry(fileText, Trim(section), Trim(key));
    if (!place.entryFound) return std::nullopt;
    const Line& line = place.entryLine;
    const std::size_t valueBegin = place.equalsAt + 1;
    const std::string_view raw(fileText.data() + valueBegin, line.contentEnd - valueBegin);
    const std::string_view value = WithoutEnclosingQuotes(Trim(raw));
    return std::string(value.substr(0, kProfileValueMaxLength));
}

std::optional<std::string> ProfileWithValue(const std::string& fileText, const std::string& section,
                                            const std::string& key, const std::string& value) {
    const std::string_view sectionName = Trim(section);
    const std::string_view keyName = Trim(key);
    if (!ProfileEntryReadsBack(section, key, value)) return std::nullopt;

    const EntryPlace place = FindEntry(fileText, sectionName, keyName);
    if (place.entryFound) {
        const std::size_t valueBegin = place.equalsAt + 1;
        return fileText.substr(0, valueBegin) + value + fileText.substr(place.entryLine.contentEnd);
    }

    const std::string lineEnd = LineEndOf(fileText);
    const std::string entry = std::string(keyName) + "=" + value + lineEnd;
    if (place.sectionFound) {
        const Line& after = place.lastNonBlankLineOfSection;
        const std::string separator = (after.end == after.contentEnd) ? lineEnd : std::string();
        return fileText.substr(0, after.end) + separator + entry + fileText.substr(after.end);
    }
    const bool needsLineEnd = fileText.size() > TextBegin(fileText) && !EndsInLineEnd(fileText);
    return fileText + (needsLineEnd ? lineEnd : std::string()) + "[" + std::string(sectionName) + "]" +
           lineEnd + entry;
}

std::optional<std::string> ProfileWithValues(const std::string& fileText,
                                             const std::vector<ProfileEntry>& entries) {
    std::string text = fileText;
    for (const ProfileEntry& entry : entries) {
        std::optional<std::string> updated = ProfileWithValue(text, entry.section, entry.key, entry.value);
        if (!updated) return std::nullopt;
        text = std::move(*updated);
    }
    return text;
}

std::optional<InPlaceEdit> InPlaceProfileEdit(const std::string& fileText, const std::string& section,
                                              const std::string& key, const std::string& value) {
    if (!ProfileEntryReadsBack(section, key, value)) return std::nullopt;
    const std::size_t width = std::max(kInPlaceValueWidth, value.size());
    InPlaceEdit edit;
    const EntryPlace place = FindEntry(fileText, Trim(section), Trim(key));
    if (place.entryFound) {
        const std::size_t fieldBegin = place.equalsAt + 1;
        const std::size_t fieldLength = place.entryLine.contentEnd - fieldBegin;
        if (fieldLength >= width) {
            edit.offset = fieldBegin;
            edit.bytes = value + std::string(fieldLength - value.size(), ' ');
            edit.length = fileText.size();
            edit.keepsEveryOtherByte = true;
            return edit;
        }
    }
    const std::string padded = value + std::string(width - value.size(), ' ');
    const std::optional<std::string> updated = ProfileWithValue(fileText, section, key, padded);
    if (!updated) return std::nullopt;
    std::size_t from = 0;
    while (from < fileText.size() && from < updated->size() && fileText[from] == (*updated)[from]) ++from;
    edit.offset = from;
    edit.bytes = updated->substr(from);
    edit.length = updated->size();
    return edit;
}

}  // namespace platform
