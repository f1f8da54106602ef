// Numbers and texts as the bench's files and command write them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ftdi_bench {

// The value of a decimal or 0x-hexadecimal text of an unsigned 32-bit
// number; nullopt for anything else (signs, blanks, overflow, empty text).
std::optional<std::uint32_t> ParseNumber(const std::string& text);

// "0x" and `digits` upper-case hexadecimal digits (more when needed).
std::string HexText(std::uint32_t value, int digits);

// `text` in double quotes; bytes outside printable ASCII, the quote and the
// backslash are written as \xNN.
std::string QuotedText(const std::string& text);

}  // namespace ftdi_bench
