#include "platform/wide_text_win32.h"

#include "platform/utf8_character.h"

namespace platform {
namespace {

constexpr wchar_t kReplacementCharacter = 0xFFFD;

// A C1 control character: what Windows gives for a byte that a single-byte
// code page leaves undefined (0x81 of code page 1250 becomes U+0081), and
// what no byte of code page 1250 stands for.
bool IsC1Control(wchar_t character) {
    return character >= 0x80 && character <= 0x9F;
}

// `length` bytes at `bytes` as UTF-16, or false when the code page does not
// define them.
bool ConvertStrictly(const char* bytes, int length, UINT codePage, std::wstring& wide) {
    if (length == 0) return true;
    const int needed = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes, length, nullptr, 0);
    if (needed <= 0) return false;
    const std::size_t start = wide.size();
    wide.resize(start + static_cast<std::size_t>(needed));
    return MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes, length, &wide[start], needed) == needed;
}

}  // namespace

std::wstring ToWide(const std::string& text, UINT codePage) {
    std::wstring wide;
    if (ConvertStrictly(text.data(), static_cast<int>(text.size()), codePage, wide)) {
        if (codePage != CP_UTF8) {
            for (wchar_t& character : wide) {
                if (IsC1Control(character)) character = kReplacementCharacter;
            }
        }
        return wide;
    }
    // Some bytes are undefined: convert character by character, so that
    // only those become U+FFFD.
    wide.clear();
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length =
            codePage == CP_UTF8 ? Utf8CharacterLength(text.data() + at, text.size() - at) : 1;
        if (!ConvertStrictly(text.data() + at, static_cast<int>(length), codePage, wide)) {
            wide += kReplacementCharacter;
        }
        at += length;
    }
    return wide;
}

std::string FromWide(const std::wstring& text, UINT codePage, char replacement) {
    if (text.empty()) return std::string();
    // UTF-8 takes neither a replacement character nor the best-fit flag.
    const bool utf8 = codePage == CP_UTF8;
    if (!utf8) {
        std::wstring withoutC1 = text;
        bool replaced = false;
        for (wchar_t& character : withoutC1) {
            if (IsC1Control(character)) {
                character = kReplacementCharacter;
                replaced = true;
            }
        }
        if (replaced) return FromWide(withoutC1, codePage, replacement);
    }
    const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    const char defaultCharacter[2] = {replacement, '\0'};
    const int length = static_cast<int>(text.size());
    const int needed = WideCharToMultiByte(codePage, flags, text.data(), length, nullptr, 0,
                                           utf8 ? nullptr : defaultCharacter, nullptr);
    if (needed <= 0) return std::string();
    std::string bytes(static_cast<std::size_t>(needed), '\0');
    WideCharToMultiByte(codePage, flags, text.data(), length, bytes.data(), needed,
                        utf8 ? nullptr : defaultCharacter, nullptr);
    return bytes;
}

}  // namespace platform
