/*
 * Turns the date-time text of a log line back into calendar fields, whatever regional settings
 * wrote it. LearnRegionalForm takes the texts those settings give for three known moments and
 * finds where year, month and day stand and how an afternoon is marked. ReadLogDateTime then
 * applies that form to each field. Both rest on one scan that pulls out the runs of digits and
 * ignores what separates them.
 */
#include "rules/log_date_time.h"

#include <array>
#include <cstddef>
#include <vector>

namespace kalvane {

namespace {

struct Number {
    int value = 0;
    std::size_t digits = 0;
};

// The runs of decimal digits in `text`, at most `most` of them (nullopt when
// there are more, or a run is longer than 4 digits).
std::optional<std::vector<Number>> NumbersOf(std::string_view text, std::size_t most) {
    std::vector<Number> numbers;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] < '0' || text[i] > '9') {
            ++i;
            continue;
        }
        Number number;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            // Four digits keep the value at 9999 or less, so building it cannot overflow an int.
            if (++number.digits > 4) return std::nullopt;
            number.value = number.value * 10 + (text[i++] - '0');
        }
        // Tested before the number is added, so a seventh number in a field refuses it instead of
        // being dropped.
        if (numbers.size() == most) return std::nullopt;
        numbers.push_back(number);
    }
    return numbers;
}

// `text` without digits and blanks: what marks the time as before or after
// noon where a 12-hour clock is used.
std::string MarkerOf(std::string_view text) {
    std::string marker;
    for (const char c : text) {
        if ((c < '0' || c > '9') && c != ' ' && c != ':' && c != '.') marker += c;
    }
    return marker;
}

// std::tm counts years from 1900 and months from 0, so November 2033 is stored as 133 and 10. A
// tm_isdst of -1 leaves it to mktime to work out whether summer time applies.
std::tm Moment(int year, int month, int day, int hour, int minute, int second) {
    std::tm moment{};
    moment.tm_year = year - 1900;
    moment.tm_mon = month - 1;
    moment.tm_mday = day;
    moment.tm_hour = hour;
    moment.tm_min = minute;
    moment.tm_sec = second;
    moment.tm_isdst = -1;
    return moment;
}

}  // namespace

// Year, month and day are all different, also when the year is cut to 33, so each number in the
// sample text shows its own role.
std::tm RegionalSampleDate() {
    return Moment(2033, 11, 22, 0, 0, 0);
}
std::tm RegionalSampleAm() {
    return Moment(2033, 11, 22, 1, 2, 3);
}
std::tm RegionalSamplePm() {
    return Moment(2033, 11, 22, 13, 2, 3);
}

std::optional<RegionalDateTimeForm> LearnRegionalForm(std::string_view sampleDate, std::string_view sampleAm,
                                                      std::string_view samplePm) {
    const auto date = NumbersOf(sampleDate, 3);
    const auto am = NumbersOf(sampleAm, 3);
    const auto pm = NumbersOf(samplePm, 3);
    if (!date || date->size() != 3 || !am || am->size() != 3 || !pm || pm->size() != 3) return std::nullopt;
    RegionalDateTimeForm form;
    // One flag each for year, month and day. As there are exactly three numbers, all flags set
    // means that each role occurs once.
    std::array<bool, 3> found{};
    for (int at = 0; at < 3; ++at) {
        const Number& number = (*date)[static_cast<std::size_t>(at)];
        if (number.value == 2033 || number.value == 33) {
            form.yearAt = at;
            form.twoDigitYear = number.value == 33;
            found[0] = true;
        } else if (number.value == 11) {
            form.monthAt = at;
            found[1] = true;
        } else if (number.value == 22) {
            form.dayAt = at;
            found[2] = true;
        }
    }
    if (!found[0] || !found[1] || !found[2]) return std::nullopt;
    if ((*am)[0].value != 1 || (*am)[1].value != 2 || (*am)[2].value != 3) return std::nullopt;
    // The sample for 13:02:03 starts with 1 only on a 12-hour clock.
    if ((*pm)[0].value == 1) {
        form.twelveHour = true;
        form.pmMarker = MarkerOf(samplePm);
        // A marker that is empty or also stands in the morning text could not tell the two halves
        // of the day apart.
        if (form.pmMarker.empty() || form.pmMarker == MarkerOf(sampleAm)) return std::nullopt;
    } else if ((*pm)[0].value != 13) {
        return std::nullopt;
    }
    return form;
}

std::optional<std::tm> ReadLogDateTime(std::string_view field, const RegionalDateTimeForm& form) {
    const auto numbers = NumbersOf(field, 6);
    if (!numbers || (numbers->size() != 3 && numbers->size() != 6)) return std::nullopt;
    const auto at = [&](int index) { return (*numbers)[static_cast<std::size_t>(index)]; };
    const Number year = at(form.yearAt);
    // A two-digit form also takes a single digit, so "5" is read as 2005; a four-digit form
    // refuses "33".
    if (year.digits != (form.twoDigitYear ? 2U : 4U) && !(form.twoDigitYear && year.digits == 1))
        return std::nullopt;
    const int month = at(form.monthAt).value;
    const int day = at(form.dayAt).value;
    if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
    int hour = 0;
    int minute = 0;
    int second = 0;
    if (numbers->size() == 6) {
        hour = at(3).value;
        minute = at(4).value;
        second = at(5).value;
        if (form.twelveHour) {
            if (hour < 1 || hour > 12) return std::nullopt;
            const bool afternoon = field.find(form.pmMarker) != std::string_view::npos;
            // The remainder turns 12 into 0 first, so 12 at night gives 0, 12 at noon gives 12 and
            // 1 in the afternoon gives 13.
            hour = hour % 12 + (afternoon ? 12 : 0);
        }
        // Second 60 passes because std::tm allows for a leap second.
        if (hour > 23 || minute > 59 || second > 60) return std::nullopt;
    }
    return Moment(year.value + (form.twoDigitYear ? 2000 : 0), month, day, hour, minute, second);
}

}  // namespace kalvane
