// The serial numbers the crash test stores: "J2" and six digits.
#pragma once

#include <cstdio>
#include <string>

namespace platform_test {

inline std::string SerialText(long number) {
    char text[32];
    std::snprintf(text, sizeof text, "J2%06ld", number);
    return text;
}

}  // namespace platform_test
