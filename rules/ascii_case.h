// Letter-case changes that touch the ASCII letters only. Every other byte,
// including the accented letters of code page 1250 and UTF-8 sequences,
// stays as it is.
#pragma once

#include <string>

namespace kalvane {

// `text` with the letters a to z turned to A to Z.
std::string ToUpperAscii(std::string text);

// `text` with the letters A to Z turned to a to z.
std::string ToLowerAscii(std::string text);

}  // namespace kalvane
