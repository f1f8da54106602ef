// Feeds arbitrary bytes to the readers of a production log's line and of
// the report's times: a line is taken or refused, never more; what is taken
// holds the fields the tool writes, its serial's key gives the serial back,
// and a date-time read in each regional form lies within the calendar.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "rules/log_date_time.h"
#include "rules/log_entry.h"
#include "rules/report_span.h"

namespace kalvane {

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

void CheckMoment(const std::tm& moment) {
    Require(moment.tm_mon >= 0 && moment.tm_mon < 12 && moment.tm_mday >= 1 && moment.tm_mday <= 31);
    Require(moment.tm_hour >= 0 && moment.tm_hour < 24 && moment.tm_min >= 0 && moment.tm_min < 60);
    Require(moment.tm_sec >= 0 && moment.tm_sec <= 60);
}

}  // namespace

}  // namespace kalvane

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kalvane;
    static const RegionalDateTimeForm forms[] = {
        *LearnRegionalForm("11/22/33", "01:02:03", "13:02:03"),
        *LearnRegionalForm("22.11.2033", "1:02:03", "13:02:03"),
        *LearnRegionalForm("11/22/2033", "1:02:03 AM", "1:02:03 PM"),
    };
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    if (const std::optional<LogEntry> entry = ParseLogLine(line)) {
        Require(entry->serial.size() <= 8 && !entry->dateTime.empty());
        Require(entry->chipId.empty() || entry->chipId.size() == 8);
        if (entry->serial.find('\0') == std::string_view::npos)
            Require(SerialOfKey(SerialKey(entry->serial)) == entry->serial);
        for (const RegionalDateTimeForm& form : forms)
            if (const std::optional<std::tm> moment = ReadLogDateTime(entry->dateTime, form))
                CheckMoment(*moment);
    }
    if (const std::optional<std::tm> moment = ParseIsoLocalTime(std::string(line))) CheckMoment(*moment);
    return 0;
}
