// The factory database's part of `report` and `trace` (Linux builds with
// the database layer; elsewhere both refuse a line with [Database]).
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rules/database_settings.h"
#include "rules/line_figures.h"
#include "station/event_lines.h"

namespace kalvane {

// Adds the series' figures over the span to `figures` (factory/line_reading.h),
// the serials of `logged` checked against the database's chip IDs,
// and the count of records waiting in the spool at `spoolPath`. The error's
// event when the database cannot give them.
std::optional<StationEvent> AddDatabaseFigures(const DatabaseSettings& database, const std::string& spoolPath,
                                               const std::vector<LoggedChipId>& logged, LineFigures& figures);

// The database's rows of `serials` as JSON objects keyed by serial (UTF-8;
// times local with their zone and in seconds since 1970); a serial without
// a row is absent. The error's event when the database cannot give them.
std::optional<StationEvent> ReadDatabaseRows(const DatabaseSettings& database,
                                             const std::vector<std::string>& serials,
                                             nlohmann::ordered_json& rows);

}  // namespace kalvane
