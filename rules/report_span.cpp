/*
 * Reads a date, with or without a time of day, into broken-down local time, and writes such a time
 * back as text. The length of the text alone picks the form, so each digit and separator is then
 * looked for at a fixed position. The fields are range-checked before they are stored, and no time
 * zone is consulted while reading.
 */
#include "rules/report_span.h"

#include <array>

namespace kalvane {

namespace {

// The number of `count` digits at `at`, or -1.
int DigitsAt(const std::string& text, std::size_t at, std::size_t count) {
    if (at + count > text.size()) return -1;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
    constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays.at(static_cast<std::size_t>(month - 1));
}

}  // namespace

std::optional<std::tm> ParseIsoLocalTime(const std::string& text) {
    // These lengths also make the fixed indexes valid: 4 and 7 in each form, 10 and 13 from 16
    // bytes on, 16 only at 19.
    if (text.size() != 10 && text.size() != 16 && text.size() != 19) return std::nullopt;
    const int year = DigitsAt(text, 0, 4);
    const int month = DigitsAt(text, 5, 2);
    const int day = DigitsAt(text, 8, 2);
    // The month must be checked before DaysInMonth, whose at() throws for month 0 or 13. A -1 from
    // DigitsAt fails the lower bounds. "2023-02-29" is refused (29 > 28), "2024-02-29" passes.
    if (year < 1970 || text[4] != '-' || text[7] != '-' || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month))
        return std::nullopt;
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    // Negative means unknown: mktime then works out whether daylight saving applies.
    local.tm_isdst = -1;
    if (text.size() == 10) return local;
    const int hour = DigitsAt(text, 11, 2);
    const int minute = DigitsAt(text, 14, 2);
    if ((text[10] != 'T' && text[10] != ' ') || text[13] != ':' || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59)
        return std::nullopt;
    local.tm_hour = hour;
    local.tm_min = minute;
    if (text.size() == 19) {
        const int second = DigitsAt(text, 17, 2);
        if (text[16] != ':' || second < 0 || second > 59) return std::nullopt;
        local.tm_sec = second;
    }
    return local;
}

std::string LocalTimeText(const std::tm& local) {
    std::array<char, 64> text{};
    // strftime returns 0 when the result does not fit, which gives an empty text.
    const std::size_t length = std::strftime(text.data(), text.size(), "%Y-%m-%d %H:%M %Z", &local);
    return std::string(text.data(), length);
}

}  // namespace kalvane
