// Conversion between the system's 8-bit texts (code page 1250) and UTF-8.
// Both throw PlatformError when the C library has no converter for code page
// 1250 (a broken installation).
#pragma once

#include <string>

namespace platform {

// Code page 1250 bytes as UTF-8. Bytes that have no character in the code
// page become U+FFFD.
std::string Cp1250ToUtf8(const std::string& text);

// UTF-8 as code page 1250 bytes. Characters the code page lacks, and
// malformed UTF-8, become "?".
std::string Utf8ToCp1250(const std::string& text);

}  // namespace platform
