// The report's database part in a build without the factory database layer
// (Windows: no libpq to test against yet).
#include "station/exit_codes.h"
#include "station/report_database.h"

namespace kalvane {

namespace {

StationEvent Unavailable() {
    return {"E_DB_UNAVAILABLE", kExitSetup, "The factory database needs the Linux build of Kalvane.",
            nlohmann::ordered_json::object()};
}

}  // namespace

std::optional<StationEvent> AddDatabaseFigures(const DatabaseSettings&, const std::string&,
                                               const std::vector<LoggedChipId>&, LineFigures&) {
    return Unavailable();
}

std::optional<StationEvent> ReadDatabaseRows(const DatabaseSettings&, const std::vector<std::string>&,
                                             nlohmann::ordered_json&) {
    return Unavailable();
}

}  // namespace kalvane
