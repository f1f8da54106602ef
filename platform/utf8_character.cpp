#include "platform/utf8_character.h"

namespace platform {

std::size_t Utf8CharacterLength(const char* bytes, std::size_t available) {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    std::size_t length = 1;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    if (lead >= 0xE0 && lead <= 0xEF) length = 3;
    if (lead >= 0xF0 && lead <= 0xF4) length = 4;
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= available || (static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80) return i;
    }
    return length;
}

}  // namespace platform
