// The db commands of a build without the factory database layer (Windows:
// no libpq to test against yet).
#include <algorithm>

#include "station/db_commands.h"
#include "station/event_lines.h"
#include "station/station_notices.h"

namespace kalvane {

int RunDbCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    const bool json = std::find(arguments.begin(), arguments.end(), "--json") != arguments.end();
    EventLines lines(json, out, err);
    const StationEvent unavailable =
        EventOf(StationNotice::DbUnavailable, "The factory database needs the Linux build of Kalvane.");
    lines.Write(unavailable);
    return unavailable.exitCode;
}

}  // namespace kalvane
