// Feeds arbitrary moments and broken-down times to the log's date-time text,
// with local time UTC and the C conventions ("mm/dd/yy" and "HH:MM:SS"), and
// checks it against a calendar computed here: the time is left out exactly in
// the first second of a day and is otherwise the clock time of the moment.
#include <chrono>
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "rules/production_log.h"

namespace kalvane {

namespace {

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// The expected text for a moment `seconds` after 1970-01-01 00:00:00 UTC,
// from the days-to-civil-date conversion of the proleptic Gregorian calendar.
std::string ExpectedText(std::int64_t seconds) {
    const std::int64_t days = FloorDiv(seconds, 86400);
    const std::int64_t secondOfDay = seconds - days * 86400;
    const std::int64_t z = days + 719468;
    const std::int64_t era = FloorDiv(z, 146097);
    const std::int64_t dayOfEra = z - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    const std::int64_t day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    const std::int64_t month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);

    char text[64];
    std::snprintf(text, sizeof text, "%02d/%02d/%02d", static_cast<int>(month), static_cast<int>(day),
                  static_cast<int>(((year % 100) + 100) % 100));
    std::string expected = text;
    if (secondOfDay != 0) {
        std::snprintf(text, sizeof text, " %02d:%02d:%02d", static_cast<int>(secondOfDay / 3600),
                      static_cast<int>(secondOfDay / 60 % 60), static_cast<int>(secondOfDay % 60));
        expected += text;
    }
    return expected;
}

void CheckMoment(std::int64_t nanoseconds) {
    const std::chrono::system_clock::time_point now{
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::nanoseconds(nanoseconds))};
    if (LogDateTimeText(now) != ExpectedText(FloorDiv(nanoseconds, 1000000000))) abort();
}

// Any broken-down time, however far its fields stray from their ranges: the
// text holds a blank exactly when the hour, minute or second is not zero.
void CheckBrokenDown(const std::uint8_t* data) {
    int fields[6];
    std::memcpy(fields, data, sizeof fields);
    std::tm local{};
    local.tm_sec = fields[0];
    local.tm_min = fields[1];
    local.tm_hour = fields[2];
    local.tm_mday = fields[3];
    local.tm_mon = fields[4];
    local.tm_year = fields[5];
    const bool hasTime = local.tm_hour != 0 || local.tm_min != 0 || local.tm_sec != 0;
    if ((LogDateTimeText(local).find(' ') != std::string::npos) != hasTime) abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("TZ", "UTC", 1);
    tzset();
    std::setlocale(LC_ALL, "C");
    return 0;
}

int FuzzOneInput(const std::uint8_t* data, std::size_t size) {
    if (size >= sizeof(std::int64_t)) {
        std::int64_t nanoseconds;
        std::memcpy(&nanoseconds, data, sizeof nanoseconds);
        CheckMoment(nanoseconds);
    }
    if (size >= sizeof(std::int64_t) + 6 * sizeof(int)) CheckBrokenDown(data + sizeof(std::int64_t));
    return 0;
}

}  // namespace kalvane

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return kalvane::FuzzOneInput(data, size);
}
