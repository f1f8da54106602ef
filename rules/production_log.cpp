/*
 * Builds the fields of a production log line and joins them into the finished line.
 */
#include "rules/production_log.h"

#include <cstdio>

#include "platform/regional_time.h"

namespace kalvane {

std::string ChipIdText(std::uint32_t chipId) {
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08X", static_cast<unsigned>(chipId));
    // The TAB belongs to the field, so that LogLine can append an empty text without leaving a
    // separator at the end.
    return std::string("\t") + digits;
}

std::string ChipIdOfField(const std::string& logField) {
    const std::size_t start = logField.find_first_not_of('\t');
    return start == std::string::npos ? std::string() : logField.substr(start);
}

std::string LogDateTimeText(const std::tm& local) {
    std::string text = platform::FormatShortDate(local);
    if (local.tm_hour != 0 || local.tm_min != 0 || local.tm_sec != 0) {
        text += ' ';
        text += platform::FormatLongTime(local);
    }
    return text;
}

std::string LogDateTimeText(std::chrono::system_clock::time_point now) {
    // A duration_cast would cut towards zero; floor takes half a second before 1970 to -1, not 0.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(now.time_since_epoch());
    return LogDateTimeText(platform::ToLocalTime(static_cast<std::time_t>(seconds.count())));
}

std::string LogLine(const std::string& serial, const std::string& dateTime, const std::string& chipIdText) {
    return serial + '\t' + dateTime + chipIdText + "\r\n";
}

}  // namespace kalvane
