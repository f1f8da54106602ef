// Text conversion between character sets through the C library's iconv.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/utf8_character.h"

namespace platform {

// How many bytes at `bytes` (of which `available` remain) make up the one
// character that could not be converted; at least 1.
using UnconvertibleLength = std::size_t (*)(const char* bytes, std::size_t available);

// For single-byte character sets: one byte.
std::size_t OneByte(const char* bytes, std::size_t available);

// For UTF-8: Utf8CharacterLength (utf8_character.h).

// `text` converted from `fromCode` to `toCode` (iconv names). Each character
// that cannot be converted becomes `replacement`, given in `toCode`, and is
// skipped by `skipLength`. Gives nullopt when iconv has no such conversion.
std::optional<std::string> ConvertWithIconv(const std::string& text, const char* fromCode, const char* toCode,
                                            const std::string& replacement, UnconvertibleLength skipLength);

}  // namespace platform
