#include <cstring>

#include "platform/system_error_text.h"

namespace platform {

std::string SystemErrorText(int errorCode) {
    return WithoutTrailingNoise(std::strerror(errorCode));
}

}  // namespace platform
