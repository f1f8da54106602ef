// Reading the production log back (production_log.h writes it): one line's
// fields, or why the line is not one the tool writes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kalvane {

// The longest line a reader takes; a longer one is skipped as bad.
inline constexpr std::size_t kLongestLogLine = std::size_t{64} * 1024;

struct LogEntry {
    std::string_view serial;    // 0 to 8 bytes, no control character
    std::string_view dateTime;  // the date-time field as written (regional form)
    std::string_view chipId;    // 8 upper-case hexadecimal digits, or empty
};

// The fields of `line` (without its LF; a CR before it is taken off here),
// or nullopt when the line is bad: not two or three TAB-separated fields, a
// serial over 8 bytes, a control character or NUL in a field (a line of
// another encoding such as UTF-16 holds NULs), an empty date-time field, or
// a chip ID that is not 8 upper-case hexadecimal digits. The views point
// into `line`.
std::optional<LogEntry> ParseLogLine(std::string_view line);

// A serial of at most 8 bytes as one number that sorts and compares as the
// text does (the bytes from the left, zero filled); 0 for the empty serial.
std::uint64_t SerialKey(std::string_view serial);
// The serial of a key made by SerialKey.
std::string SerialOfKey(std::uint64_t key);

}  // namespace kalvane
