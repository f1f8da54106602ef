// The line's figures from production logs: boards programmed per hour and
// per log (one log per station), serials that stand on more than one line
// of the logs, and each log's count of bad lines. Logs are streamed; what is
// kept per line is a serial's key, its time and chip ID, for the duplicates.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "rules/line_figures.h"
#include "rules/log_date_time.h"

namespace kalvane {

// The local time `local` as seconds since 1970 (mktime), remembered by the
// hour, since a log's lines share their hours.
class LocalHourClock {
public:
    std::int64_t SecondsOf(const std::tm& local);

private:
    std::tm lastHour_{};
    std::int64_t lastHourStart_ = -1;
};

class LogFigures {
public:
    // Lines in [since, until) count for the output; every line counts for
    // the duplicates.
    LogFigures(const RegionalDateTimeForm& form, std::int64_t since, std::int64_t until);

    // Reads the log at `path` as the station `station` (its file name).
    // False when the file cannot be opened.
    bool ReadLog(const std::string& path, const std::string& station);

    // The figures read so far, into `figures`: the sources, the duplicates
    // and, with `withOutput`, the per-hour output.
    void AddTo(LineFigures& figures, bool withOutput) const;

    // The span's lines that have a chip ID.
    std::vector<LoggedChipId> LoggedChipIds() const;

private:
    struct Seen {
        std::uint64_t serialKey;
        std::int64_t at;
        std::uint32_t chipId;
        std::uint16_t source;
        bool hasChipId;
    };

    RegionalDateTimeForm form_;
    std::int64_t since_;
    std::int64_t until_;
    LocalHourClock clock_;
    std::vector<SourceSummary> sources_;
    std::map<std::pair<std::int64_t, std::uint16_t>, std::int64_t> perHour_;
    std::deque<Seen> seen_;
};

}  // namespace kalvane
