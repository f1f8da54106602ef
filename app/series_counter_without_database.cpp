// A build without the factory database layer (the Windows programs: no
// libpq to test against yet). The form refuses a [Database] section there
// (Notice::DatabaseNotUsed), so no series is ever made.
#include "app/series_counter.h"

namespace kalvane {

bool SeriesCounterAvailable() {
    return false;
}

std::unique_ptr<SerialSource> MakeSeriesCounter(const DatabaseSettings&, const std::string&,
                                                const std::string&, MessageBoxes&, bool) {
    return nullptr;
}

}  // namespace kalvane
