// Reading the factory record for reports and traces: figures aggregated by
// the server over a span, and the rows of chosen serials. Read-only: only
// SELECT statements, with every value as a parameter.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "factory/session.h"
#include "rules/line_figures.h"

namespace kalvane::factory {

// Adds the series' figures over [figures.since, figures.until) to
// `figures`: boards programmed per hour of UTC and per station (by the time
// of programming), failures and attempts per station (by the time of
// reservation), rows of the series left reserved for more than 10 minutes
// (whenever reserved), the series' standing, and as duplicates the serials
// of `logged` whose programmed row holds another chip ID (each sighting in
// the log and in the database). Sets failuresKnown. Schema when the series
// is missing; the session's errors otherwise.
DbError AddLineFigures(Session& session, const std::string& series, const std::vector<LoggedChipId>& logged,
                       LineFigures& figures);

struct DeviceRow {
    std::string serial;
    std::string series;
    std::string state;
    std::string station;
    std::int64_t reservedAt = 0;
    std::optional<std::int64_t> programmedAt;
    std::string chipId;
    std::string location;
};

struct DeviceRows {
    std::vector<DeviceRow> rows;  // in the order of the serials asked, those with a row
    DbError error;
};

// The rows of `serials` (any series).
DeviceRows ReadDevices(Session& session, const std::vector<std::string>& serials);

// A text array literal of `texts` for a parameter ("{...}", each element
// quoted), so that a list of any length is one parameter.
std::string TextArrayLiteral(const std::vector<std::string>& texts);

}  // namespace kalvane::factory
