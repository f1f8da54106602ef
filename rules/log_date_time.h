// Reading the production log's date-time field back into a local date and
// time. The field is written by the regional settings (production_log.h),
// so the reader learns their order of day, month and year and their 12- or
// 24-hour clock from sample texts of the same settings, and then reads the
// numbers of each field in that order. Separators are whatever stands
// between the numbers.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace kalvane {

// The sample moments the reader learns from.
std::tm RegionalSampleDate();  // 2033-11-22 00:00:00
std::tm RegionalSampleAm();    // 01:02:03
std::tm RegionalSamplePm();    // 13:02:03

struct RegionalDateTimeForm {
    int yearAt = 0;  // position (0, 1, 2) of each number in the date
    int monthAt = 1;
    int dayAt = 2;
    bool twoDigitYear = false;
    bool twelveHour = false;
    std::string pmMarker;  // with twelveHour: the text that marks an afternoon time
};

// The form of the regional settings, from their short date of
// RegionalSampleDate() and long times of RegionalSampleAm() and
// RegionalSamplePm(); nullopt when the date is not three numbers (a month
// by name) or the times do not read.
std::optional<RegionalDateTimeForm> LearnRegionalForm(std::string_view sampleDate, std::string_view sampleAm,
                                                      std::string_view samplePm);

// The local date and time of a log's date-time field in `form`: the date's
// three numbers, then hour, minute and second (none: midnight), and the
// afternoon marker; nullopt when the numbers are missing, extra or out of
// range. A two-digit year is of the years 2000 to 2099. tm_isdst is -1.
std::optional<std::tm> ReadLogDateTime(std::string_view field, const RegionalDateTimeForm& form);

}  // namespace kalvane
