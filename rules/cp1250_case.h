// Letter case in code page 1250: the letters A to Z and the accented capitals
// of the code page (Č, Ř, Ž, Š, Ľ, Ł, Á …) and their small letters.
#pragma once

#include <string>

namespace kalvane {

// `text` (code page 1250 bytes) with every capital letter turned into its
// small letter. Other bytes, ß and the signs × and ÷ included, stay.
std::string ToLowerCp1250(std::string text);

}  // namespace kalvane
