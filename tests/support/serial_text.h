// The serial numbers the tests count through: "J2" and six digits.
#pragma once

#include <cstdio>
#include <string>

namespace test_support {

inline std::string SerialText(long number) {
    char text[32];
    std::snprintf(text, sizeof text, "J2%06ld", number);
    return text;
}

}  // namespace test_support
