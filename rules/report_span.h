// The span a report covers: --since and --until as ISO 8601 local dates and
// times, and moments shown back in local time with the zone named.
#pragma once

#include <ctime>
#include <optional>
#include <string>

namespace kalvane {

// The forms --since and --until take, for the refusal of any other.
inline constexpr char kAcceptedTimeForms[] =
    "YYYY-MM-DD, YYYY-MM-DDTHH:MM or YYYY-MM-DDTHH:MM:SS (local time)";

// The local date and time of `text` in one of kAcceptedTimeForms (a date
// alone is its midnight; a blank may stand for the "T"); nullopt for any
// other text or a date that does not exist. tm_isdst is -1.
std::optional<std::tm> ParseIsoLocalTime(const std::string& text);

// `local` (broken down by the C library, with its zone) as
// "YYYY-MM-DD HH:MM ZONE", the zone's abbreviation as strftime's %Z gives it.
std::string LocalTimeText(const std::tm& local);

}  // namespace kalvane
