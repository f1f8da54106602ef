#include "platform/system_error_text.h"

namespace platform {

std::string WithoutTrailingNoise(std::string text) {
    while (!text.empty()) {
        const auto last = static_cast<unsigned char>(text.back());
        if (last > ' ' && last != '.' && last != 0x7f) break;
        text.pop_back();
    }
    return text;
}

}  // namespace platform
