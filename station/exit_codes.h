// The exit codes of kalvane-station, as its manual page documents them. A
// failure after a device was programmed is never Done.
#pragma once

namespace kalvane {

enum StationExit : int {
    kExitDone = 0,
    kExitUsage = 1,
    kExitSetup = 2,       // driver or settings missing or unreadable
    kExitDevice = 3,      // not exactly one device, none at the location, or it changed meanwhile
    kExitRefused = 4,     // refused before writing: nothing was written to the device
    kExitFailed = 5,      // programming or reading failed: the board may hold a partial or default
                          // identity (reject or re-program it); its serial is used up
    kExitUnrecorded = 6,  // programmed, but its log line, the stored counter or its database record
                          // failed or waits in the spool, or the spool is stuck: stop the line
    kExitDiffers = 7,     // verify: the device differs from what the settings program
    kExitBusy = 8,        // the settings are held by another station: try again
    kExitDatabase = 9,    // the factory database cannot be reached (db: or refused the statement):
                          // nothing written
    kExitSchema = 10,     // db: the schema, a right of the station role or the series is missing
    kExitNotFound = 11,   // trace: no source knows the serial
};

// The outcome's name in machine-readable output: "done", "usage", "setup",
// "device", "refused", "failed", "unrecorded", "differs", "busy", "database", "schema", "not_found".
const char* OutcomeName(int exitCode);

}  // namespace kalvane
