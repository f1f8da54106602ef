// Text conversion between character sets through the C library's iconv.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace platform {

// How many bytes at `bytes` (of which `available` remain) make up the one
// character that could not be converted; at least 1.
using UnconvertibleLength = std::size_t (*)(const char* bytes, std::size_t available);

// For single-byte character sets: one byte.
std::size_t OneByte(const char* bytes, std::size_t available);

// For UTF-8: the character's bytes, or for malformed UTF-8 the bytes up to
// the first one that cannot continue it.
std::size_t Utf8CharacterLength(const char* bytes, std::size_t available);

// `text` converted from `fromCode` to `toCode` (iconv names). Each character
// that cannot be converted becomes `replacement`, given in `toCode`, and is
// skipped by `skipLength`. Gives nullopt when iconv has no such conversion.
std::optional<std::string> ConvertWithIconv(const std::string& text, const char* fromCode, const char* toCode,
                                            const std::string& replacement, UnconvertibleLength skipLength);

}  // namespace platform
