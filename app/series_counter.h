// A series in the factory database ([Database] in the settings file),
// shared by every station of the line: each click reserves its serial in
// one committed transaction, and records the board's outcome in the
// database or, when the database does not take it, in the spool beside the
// settings file. The settings file keeps no counter; the box always shows
// the series as the database has it.
//
// Every call that may replay the spool or write a record runs under the
// settings lock: the click's, or one it takes itself (WritePending, the
// store at close).
#pragma once

#include "app/serial_source.h"

namespace kalvane {

// The series of `settings` for the settings file `settingsPath`; nothing
// is connected yet. nullptr where SeriesCounterAvailable() is false.
// `dryRun`: every reading on a session the server keeps read-only, the
// spool checked but not replayed, nothing reserved or recorded.
std::unique_ptr<SerialSource> MakeSeriesCounter(const DatabaseSettings& settings, const std::string& prefix,
                                                const std::string& settingsPath, MessageBoxes& boxes,
                                                bool dryRun);

}  // namespace kalvane
