// The bench's hub: how a device shows on the bus after it was programmed,
// how long its EEPROM takes to write, and a script of boards plugged and
// pulled at given times.
//
// A real FTDI chip enumerates once, when it is plugged in: the IDs and
// strings the host lists are those its EEPROM held then. A new identity
// shows only after the chip leaves the bus and comes back (a replug, a port
// cycle, a hub that power-cycles its port). The hub's setting says which of
// these the bench shows after a programming:
//   live         the device is listed with its image as it is now (the
//                bench as it always was, and the default);
//   stay         it stays listed under the identity it enumerated with
//                until it is pulled, as FTDI's D2XX and libftdi1 show a
//                chip that nobody cycles;
//   reenumerate  when the handle that programmed it closes, it leaves the
//                list for `gone` milliseconds, then comes back at the same
//                location with its new identity, as a port cycle shows it.
// File "hub" of the bench folder, one setting a line:
//   write-us-per-word N        microseconds FT_EE_Program takes per word
//   after-program live|stay|reenumerate
//   gone-ms N
// File "device-<id>.usb": the device's enumeration, one of
//   "listed 0x04036001\t<serial>\t<description>"  (stay: the identity kept)
//   "pending"                                     (reenumerate: at the close)
//   "gone-until <ms since 1970>"                  (reenumerate: off the bus)
// A pull removes it: the next plug enumerates the board afresh.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "bench.h"

namespace ftdi_bench {

enum class AfterProgram { Live, Stay, Reenumerate };

struct HubSettings {
    unsigned writeMicrosPerWord = 0;
    AfterProgram afterProgram = AfterProgram::Live;
    unsigned goneMillis = 1000;
};

// Throws BenchError("line N: ...") for a malformed file.
HubSettings ParseHubSettings(const std::string& text);
std::string FormatHubSettings(const HubSettings& settings);
std::optional<AfterProgram> ParseAfterProgram(const std::string& name);

// The bench's settings; the defaults when it has no file "hub".
HubSettings ReadHubSettings(const Bench& bench);
void WriteHubSettings(const Bench& bench, const HubSettings& settings);

// What a device's enumeration says now.
struct Enumeration {
    bool offBus = false;                  // reenumerate: gone for now
    std::optional<std::string> listedAs;  // stay: "0x04036001\t<serial>\t<description>"
};
Enumeration ReadEnumeration(const Bench& bench, const Device& device, std::int64_t nowMillis);

// For FT_EE_Program after a successful write; `enumeratedAs` is the
// identity the device was listed with before it (the listedAs form).
void NoteProgrammed(const Bench& bench, const Device& device, const std::string& enumeratedAs);
// For FT_Close: a device programmed under `reenumerate` leaves the bus now.
void NoteClosed(const Bench& bench, const Device& device, std::int64_t nowMillis);

// Milliseconds since 1970 by the system's clock.
std::int64_t NowMillis();

// Runs a hub script: one step a line, "<ms> plug <board> [--type T]
// [--location L]" or "<ms> pull <board>", <ms> counted from the start,
// <board> any name; blank lines and lines starting with '#' are skipped.
// The first plug of a name attaches a new device; a plug of a name pulled
// before plugs that same board in again (its image and history kept). Each
// step is printed as done, "<ms> plug <board> <id> <location>" or
// "<ms> pull <board> <id>", and flushed. Throws BenchError for a malformed
// line (before any step runs) or a step that cannot be done.
void PlayHubScript(Bench& bench, const std::string& script, std::ostream& out);

}  // namespace ftdi_bench
