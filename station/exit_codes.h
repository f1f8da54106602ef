// The exit codes of kalvane-station, as its manual page documents them. A
// failure after a device was programmed is never Done.
#pragma once

namespace kalvane {

enum StationExit : int {
    kExitDone = 0,
    kExitUsage = 1,
    kExitSetup = 2,       // driver or settings missing or unreadable
    kExitDevice = 3,      // not exactly one device, none at the location, settings held by another front
    kExitRefused = 4,     // refused before writing: nothing was written to the device
    kExitFailed = 5,      // programming or reading failed; the counter keeps its reservation
    kExitUnrecorded = 6,  // programmed, but the log line or the stored counter failed: stop the line
    kExitDiffers = 7,     // verify: the device differs from what the settings program
    kExitDatabase = 8,    // the factory database cannot be reached or refused the work: nothing written
    kExitSchema = 9,      // db: the schema, a right of the station role or the series is missing
};

// The outcome's name in machine-readable output: "done", "usage", "setup",
// "device", "refused", "failed", "unrecorded", "differs".
const char* OutcomeName(int exitCode);

}  // namespace kalvane
