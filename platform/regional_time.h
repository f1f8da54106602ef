// Date and time texts by the regional settings of the process.
#pragma once

#include <ctime>
#include <string>

namespace platform {

// On POSIX, takes the regional settings for dates and times from the
// environment: the locale named by the first non-empty of LC_ALL, LC_TIME
// and LANG. Called once at program start; without it, or when that locale
// is not installed, the "C" conventions apply (date "%m/%d/%y", time
// "%H:%M:%S"). Texts of a locale in another character set are converted to
// UTF-8. On Windows the user's regional settings always apply and this does
// nothing.
void AdoptRegionalTimeSettings();

// The date of `local` in the short date pattern of the regional settings
// (strftime with the locale's D_FMT; on Windows GetDateFormatEx with
// DATE_SHORTDATE for the user's default locale), as UTF-8. On Windows a
// year before 1601 gives the empty text.
std::string FormatShortDate(const std::tm& local);

// The time of `local` in the long time pattern of the regional settings
// (strftime with the locale's T_FMT; on Windows GetTimeFormatEx for the
// user's default locale), which brings the AM/PM designator where the
// locale uses a 12-hour clock, as UTF-8.
std::string FormatLongTime(const std::tm& local);

// `when` broken down in local time.
std::tm ToLocalTime(std::time_t when);

}  // namespace platform
