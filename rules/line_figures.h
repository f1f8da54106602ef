// The figures of a line over a span of time, as the report shows them,
// whichever source gave them (production logs, the factory database).
// Times are seconds since 1970 (UTC); hours are counted from the top of an
// hour of UTC, which is the top of a local hour wherever the zone's offset
// is whole hours. Texts are code page 1250 bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kalvane {

struct HourOutput {
    std::int64_t hourStart = 0;
    std::string station;
    std::int64_t programmed = 0;
};

struct StationFailures {
    std::string station;
    std::int64_t failed = 0;
    std::int64_t attempted = 0;  // programmed and failed, for the failure rate
};

// Where one serial was seen.
struct Sighting {
    std::string source;  // a log's file name and line, or "database"
    std::int64_t at = 0;
    std::string chipId;
};

struct DuplicateSerial {
    std::string serial;
    std::vector<Sighting> sightings;
};

struct OpenReservation {
    std::string serial;
    std::string station;
    std::string location;
    std::int64_t reservedAt = 0;
};

struct SeriesStanding {
    std::string name;
    std::string prefix;
    std::int64_t next = 0;
    std::int64_t left = 0;  // serials before the counter is exhausted
};

// What one source gave.
struct SourceSummary {
    std::string name;
    std::int64_t lines = 0;  // log lines read; database rows in the span
    std::int64_t bad = 0;    // log lines skipped as bad
};

// A serial as a log gives it with its chip ID, where and when, for the
// check against the database.
struct LoggedChipId {
    std::string serial;
    std::string chipId;
    std::string source;
    std::int64_t at = 0;
};

struct LineFigures {
    std::int64_t since = 0;
    std::int64_t until = 0;
    std::vector<HourOutput> perHour;  // by hour, then station
    bool failuresKnown = false;       // only the database records failures
    std::vector<StationFailures> failures;
    std::vector<DuplicateSerial> duplicates;
    std::vector<OpenReservation> openReservations;
    std::optional<SeriesStanding> series;
    std::vector<SourceSummary> sources;
    std::int64_t waitingInSpool = 0;
};

// Boards programmed in the span, over every station.
std::int64_t TotalProgrammed(const LineFigures& figures);
// Days until the series is exhausted at the span's rate; nullopt without a
// series or without output in the span.
std::optional<double> DaysLeft(const LineFigures& figures);

}  // namespace kalvane
