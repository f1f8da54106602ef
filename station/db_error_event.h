// A failure of the factory database layer as a station's event.
#pragma once

#include "factory/db_error.h"
#include "station/event_lines.h"

namespace kalvane {

// A refused setting is the settings' fault (2); a server that cannot be
// reached or refuses the statement is 9; a missing schema, right or series
// 10.
StationEvent DbErrorEvent(const factory::DbError& error);

}  // namespace kalvane
