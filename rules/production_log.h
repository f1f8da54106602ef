// Texts of the production log: one line per programmed device, holding its
// full serial number, the local date and time of programming and, when chip
// IDs are stored, the chip ID. Appending the line is the window's job.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>

namespace kalvane {

// The chip-ID field of a log line: a TAB and `chipId` as 8 upper-case
// hexadecimal digits.
std::string ChipIdText(std::uint32_t chipId);
// The chip ID of such a field, without its separator; empty for the empty
// field (no chip ID).
std::string ChipIdOfField(const std::string& logField);

// The date-time field for the local time `local`: the short date of the
// regional settings, then, unless hour, minute and second are all zero, a
// blank and the long time. So the first second of a day gives the date
// alone. UTF-8.
std::string LogDateTimeText(const std::tm& local);

// The date-time field for the moment `now`, broken down in local time once.
// Fractions of a second are dropped towards the earlier second, also before
// 1970. UTF-8.
std::string LogDateTimeText(std::chrono::system_clock::time_point now);

// One log line: `serial`, a TAB, `dateTime`, `chipIdText` (empty, or the
// result of ChipIdText), CR LF. All texts are code page 1250 bytes and are
// put in unchanged.
std::string LogLine(const std::string& serial, const std::string& dateTime, const std::string& chipIdText);

}  // namespace kalvane
