/*
 * Changes case by range checks that ignore the locale: 'a' (97) - 97 + 65 gives 'A' (65).
 */
#include "rules/ascii_case.h"

namespace kalvane {

std::string ToUpperAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

std::string ToLowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace kalvane
