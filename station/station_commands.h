// The four commands of kalvane-station over one TMainForm. Each writes its
// event lines and gives its exit code (exit_codes.h). The driver unit's
// state is global: one command per process.
#pragma once

#include <string>

#include "station/event_lines.h"
#include "station/station_options.h"

namespace kalvane {

// Runs the command of `options`. `programPath` is the station program's own
// full path.
int RunStationCommand(const StationOptions& options, const std::string& programPath, EventLines& lines);

}  // namespace kalvane
