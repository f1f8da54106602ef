#include <cstring>

#include "platform/platform_error.h"
#include "platform/system_error_text.h"

namespace platform {

std::string SystemErrorText(int errorCode) {
    return WithoutTrailingNoise(std::strerror(errorCode));
}

PlatformError SystemError(const std::string& context, int errorCode) {
    return PlatformError(context + ": " + SystemErrorText(errorCode));
}

}  // namespace platform
