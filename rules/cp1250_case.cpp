#include "rules/cp1250_case.h"

namespace kalvane {

namespace {

// The small letter of a code page 1250 capital, or the byte itself.
unsigned char LowerCp1250(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + ('a' - 'A'));
    // Š Ś Ť Ž Ź lie 0x10 below their small letters, as do Ł, Ş, Ż; Ą and Ľ
    // stand apart; À to Þ lie 0x20 below theirs, except the sign ×.
    switch (c) {
        case 0x8A:
        case 0x8C:
        case 0x8D:
        case 0x8E:
        case 0x8F:
        case 0xA3:
        case 0xAA:
        case 0xAF:
            return static_cast<unsigned char>(c + 0x10);
        case 0xA5:
            return 0xB9;
        case 0xBC:
            return 0xBE;
        default:
            break;
    }
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 0x20);
    return c;
}

}  // namespace

std::string ToLowerCp1250(std::string text) {
    for (char& c : text) c = static_cast<char>(LowerCp1250(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace kalvane
