#include <ctime>

#include "platform/regional_time.h"
#include "platform/wide_text_win32.h"

namespace platform {
namespace {

SYSTEMTIME ToSystemTime(const std::tm& local) {
    SYSTEMTIME time{};
    time.wYear = static_cast<WORD>(local.tm_year + 1900);
    time.wMonth = static_cast<WORD>(local.tm_mon + 1);
    time.wDayOfWeek = static_cast<WORD>(local.tm_wday);
    time.wDay = static_cast<WORD>(local.tm_mday);
    time.wHour = static_cast<WORD>(local.tm_hour);
    time.wMinute = static_cast<WORD>(local.tm_min);
    time.wSecond = static_cast<WORD>(local.tm_sec);
    return time;
}

// The text a Get*FormatEx function writes for `time`, as UTF-8; empty when
// the system cannot format it (a year outside 1601 to 30827).
template <typename Format>
std::string Formatted(const std::tm& local, Format format) {
    const SYSTEMTIME time = ToSystemTime(local);
    wchar_t text[128];
    const int length = format(&time, text, static_cast<int>(std::size(text)));
    if (length <= 1) return std::string();
    return FromWide(std::wstring(text, static_cast<std::size_t>(length - 1)), CP_UTF8, '?');
}

}  // namespace

// Windows keeps the user's regional settings itself; each call asks for
// them afresh.
void AdoptRegionalTimeSettings() {}

std::string FormatShortDate(const std::tm& local) {
    return Formatted(local, [](const SYSTEMTIME* time, wchar_t* text, int size) {
        return GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, time, nullptr, text, size, nullptr);
    });
}

std::string FormatLongTime(const std::tm& local) {
    return Formatted(local, [](const SYSTEMTIME* time, wchar_t* text, int size) {
        return GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, time, nullptr, text, size);
    });
}

std::tm ToLocalTime(std::time_t when) {
    std::tm local{};
    localtime_s(&local, &when);
    return local;
}

}  // namespace platform
