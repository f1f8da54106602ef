#include "win32/key_filters.h"

namespace kalvane {

namespace {

bool ControlCharacter(wchar_t character) {
    return character < 0x20 || character == 0x7F;
}

}  // namespace

bool CounterRefusesCharacter(wchar_t character) {
    switch (character) {
        case 0x01:  // Ctrl+A
        case 0x03:  // Ctrl+C
        case 0x08:  // Backspace
        case 0x16:  // Ctrl+V
        case 0x18:  // Ctrl+X
        case 0x1A:  // Ctrl+Z
            return false;
        default:
            return ControlCharacter(character);
    }
}

bool CounterRefusesPaste(const std::wstring& text) {
    for (const wchar_t character : text)
        if (ControlCharacter(character)) return true;
    return false;
}

bool HeldKeyRepeat(UINT message, WPARAM key, LPARAM flags, bool onButton) {
    const bool press = message == WM_KEYDOWN || message == WM_SYSKEYDOWN || message == WM_CHAR;
    if (!press || (flags & (LPARAM{1} << 30)) == 0) return false;
    const bool enter = message == WM_CHAR ? key == L'\r' : key == VK_RETURN;
    return enter || onButton;
}

}  // namespace kalvane
