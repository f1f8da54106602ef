// The Windows build has no worker processes yet: `watch` says so.
#include "station/exit_codes.h"
#include "station/watch_command.h"

namespace kalvane {

int RunWatch(const StationOptions&, const std::string&, EventLines& lines) {
    lines.Write({"E_USAGE", kExitUsage, "watch is not available on this system yet.",
                 nlohmann::ordered_json::object()});
    return kExitUsage;
}

}  // namespace kalvane
