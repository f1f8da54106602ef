/*
 * Decides whether settings texts were saved as UTF-8 by walking their bytes. ASCII is skipped,
 * since it reads the same in both encodings. Every other byte must start a well-formed sequence
 * whose character also exists in code page 1250, and one failure settles the whole text. The key
 * functions apply this test to a list of settings and join the names found for a message.
 */
#include "rules/settings_encoding.h"

#include <cstddef>

#include "platform/code_page.h"

namespace kalvane {

namespace {

// The length of the well-formed UTF-8 sequence at `text[at]`, or 0.
std::size_t Utf8SequenceLength(const std::string& text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    unsigned char low = 0x80;  // bounds of the second byte (RFC 3629)
    unsigned char high = 0xBF;
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong form
        if (lead == 0xED) high = 0x9F;  // no surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    // This has to come before the second byte is read, as a sequence may be cut off by the end of
    // the text.
    if (at + length > text.size()) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (std::size_t i = at + 2; i < at + length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    }
    return length;
}

bool IsCp1250Character(const std::string& utf8Character) {
    const std::string converted = platform::Utf8ToCp1250(utf8Character);
    // A lone "?" counts as the mark of a character that could not be converted. A real question
    // mark is ASCII and never gets here.
    return converted.size() == 1 && converted != "?";
}

}  // namespace

bool LooksLikeUtf8NotCp1250(const std::string& text) {
    bool multiByte = false;
    for (std::size_t at = 0; at < text.size();) {
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            ++at;
            continue;
        }
        const std::size_t length = Utf8SequenceLength(text, at);
        // Code page 1250 text mostly fails here: in "ča" the byte 0xE8 announces three bytes, but
        // the "a" after it is no continuation byte.
        if (length == 0 || !IsCp1250Character(text.substr(at, length))) return false;
        multiByte = true;
        at += length;
    }
    return multiByte;
}

std::vector<std::string> KeysThatLookLikeUtf8(const std::vector<SettingsText>& texts) {
    std::vector<std::string> keys;
    for (const SettingsText& text : texts)
        if (LooksLikeUtf8NotCp1250(text.value)) keys.push_back(text.key);
    return keys;
}

std::string KeyList(const std::vector<std::string>& keys) {
    std::string list;
    for (std::size_t i = 0; i < keys.size(); ++i) list += (i == 0 ? "" : ", ") + keys[i];
    return list;
}

}  // namespace kalvane
