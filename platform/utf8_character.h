// The extent of one UTF-8 character, for converters that must skip a
// character they cannot convert.
#pragma once

#include <cstddef>

namespace platform {

// How many bytes at `bytes` (of which `available` remain, at least 1) make
// up one UTF-8 character, or for malformed UTF-8 the bytes up to the first
// one that cannot continue it; at least 1.
std::size_t Utf8CharacterLength(const char* bytes, std::size_t available);

}  // namespace platform
