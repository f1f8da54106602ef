// The C library's text for a system error code, in the form the operator is
// shown.
#pragma once

#include <string>

namespace platform {

// `text` without its trailing blanks, control characters (CR and LF among
// them) and periods.
std::string WithoutTrailingNoise(std::string text);

// strerror(errorCode) without its trailing blanks, control characters and
// periods.
std::string SystemErrorText(int errorCode);

}  // namespace platform
