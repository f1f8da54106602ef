// A local time to format, as the regional time tests write it.
#pragma once

#include <ctime>

namespace platform {

inline std::tm At(int year, int month, int day, int hour, int minute, int second) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    return local;
}

}  // namespace platform
