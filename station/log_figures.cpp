/*
 * Gathers figures from production logs and hands them out as output per hour, duplicate serials
 * and logged chip IDs. ReadLog is called once per log and adds to shared lists, in which a line
 * refers to its log by index into sources_. AddTo and LoggedChipIds read those lists without
 * changing them, so they belong after the last ReadLog.
 */
#include "station/log_figures.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "rules/log_entry.h"
#include "station/log_scan.h"

namespace kalvane {

std::int64_t LocalHourClock::SecondsOf(const std::tm& local) {
    // A negative start means that no hour is remembered yet. Otherwise mktime runs again just when
    // the hour or date differs from the line before.
    if (lastHourStart_ < 0 || local.tm_hour != lastHour_.tm_hour || local.tm_mday != lastHour_.tm_mday ||
        local.tm_mon != lastHour_.tm_mon || local.tm_year != lastHour_.tm_year) {
        lastHour_ = local;
        std::tm top = local;
        top.tm_min = 0;
        top.tm_sec = 0;
        // Lets mktime find out itself whether summer time applies at that hour.
        top.tm_isdst = -1;
        lastHourStart_ = static_cast<std::int64_t>(std::mktime(&top));
    }
    // 14:05:09 is the start of hour 14 plus 5 * 60 + 9 = 309 seconds.
    return lastHourStart_ + std::int64_t{local.tm_min} * 60 + local.tm_sec;
}

LogFigures::LogFigures(const RegionalDateTimeForm& form, std::int64_t since, std::int64_t until)
    : form_(form), since_(since), until_(until) {}

bool LogFigures::ReadLog(const std::string& path, const std::string& station) {
    // The index this log's summary will take when it is pushed below; the lines store it before
    // the summary is there.
    const auto source = static_cast<std::uint16_t>(sources_.size());
    SourceSummary summary{station, 0, 0};
    const LogScan scan = ScanLogFile(path, [&](std::string_view text, std::int64_t) {
        const std::optional<LogEntry> entry = ParseLogLine(text);
        const std::optional<std::tm> local = entry ? ReadLogDateTime(entry->dateTime, form_) : std::nullopt;
        if (!local) {
            ++summary.bad;
            return;
        }
        const std::int64_t at = clock_.SecondsOf(*local);
        // The key is the start of the hour: 7265 seconds counts under 7200.
        if (at >= since_ && at < until_) ++perHour_[{at - at % 3600, source}];
        if (entry->serial.empty()) return;
        // Kept whatever its time, since a duplicate may have its other line outside the span.
        Seen seen{SerialKey(entry->serial), at, 0, source, !entry->chipId.empty()};
        if (seen.hasChipId)
            seen.chipId = static_cast<std::uint32_t>(std::stoul(std::string(entry->chipId), nullptr, 16));
        seen_.push_back(seen);
    });
    // Returns before the summary is pushed, so a log that cannot be opened leaves no source
    // behind.
    if (!scan.opened) return false;
    summary.lines = scan.lines;
    summary.bad += scan.tooLong;
    sources_.push_back(summary);
    return true;
}

namespace {

std::string HexChipId(std::uint32_t chipId) {
    // Eight hex digits and the closing null.
    char text[9];
    std::snprintf(text, sizeof text, "%08X", chipId);
    return text;
}

}  // namespace

std::vector<LoggedChipId> LogFigures::LoggedChipIds() const {
    std::vector<LoggedChipId> logged;
    for (const Seen& seen : seen_)
        if (seen.hasChipId && seen.at >= since_ && seen.at < until_)
            logged.push_back(
                {SerialOfKey(seen.serialKey), HexChipId(seen.chipId), sources_[seen.source].name, seen.at});
    return logged;
}

void LogFigures::AddTo(LineFigures& figures, bool withOutput) const {
    if (withOutput)
        for (const auto& [key, count] : perHour_)
            figures.perHour.push_back({key.first, sources_[key.second].name, count});
    // The map is ordered by the index of the log, so the entries are sorted again to put stations
    // of the same hour in order of name.
    std::sort(figures.perHour.begin(), figures.perHour.end(), [](const HourOutput& a, const HourOutput& b) {
        return a.hourStart != b.hourStart ? a.hourStart < b.hourStart : a.station < b.station;
    });
    figures.sources.insert(figures.sources.end(), sources_.begin(), sources_.end());
    std::vector<const Seen*> order;
    order.reserve(seen_.size());
    for (const Seen& seen : seen_) order.push_back(&seen);
    // Brings equal serials together. Being stable, it leaves the sightings of one serial in the
    // order in which they were read.
    std::stable_sort(order.begin(), order.end(),
                     [](const Seen* a, const Seen* b) { return a->serialKey < b->serialKey; });
    for (std::size_t i = 0; i < order.size();) {
        std::size_t end = i + 1;
        while (end < order.size() && order[end]->serialKey == order[i]->serialKey) ++end;
        // Keys 5, 5, 7 give a run of two, reported with both sightings, and a run of one, passed
        // over.
        if (end - i > 1) {
            DuplicateSerial duplicate{SerialOfKey(order[i]->serialKey), {}};
            for (std::size_t k = i; k < end; ++k) {
                duplicate.sightings.push_back({sources_[order[k]->source].name, order[k]->at,
                                               order[k]->hasChipId ? HexChipId(order[k]->chipId) : ""});
            }
            figures.duplicates.push_back(std::move(duplicate));
        }
        i = end;
    }
}

}  // namespace kalvane
