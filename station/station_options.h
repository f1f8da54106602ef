// The command line of kalvane-station:
//
//   kalvane-station program [-I FILE] [--location ID] [--json] [--dry-run] [--rework]
//   kalvane-station read    [-I FILE] [--location ID] [--json] [--take-counter [--allow-lower]]
//   kalvane-station verify  [-I FILE] [--location ID] [--json]
//   kalvane-station list    [--json]
//   kalvane-station import-template FILE.xml [-I FILE] [--write] [--json]  (template_command.h)
//   kalvane-station watch   [-I FILE] [--slots FILE] [--json] [--once] [--rework]
//                           [--settle SECONDS] [--cool-down SECONDS]
//   kalvane-station --help
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "ftdi/d2xx.h"

namespace kalvane {

enum class StationCommand { Program, Read, Verify, List, Watch };

struct StationOptions {
    StationCommand command = StationCommand::Program;
    std::optional<std::string> settingsPath;  // -I FILE, as given
    std::optional<DWORD> location;            // --location ID
    bool json = false;                        // --json
    bool dryRun = false;                      // --dry-run (program only)
    bool rework = false;                      // --rework (program, watch): the board's own serial again
    bool takeCounter = false;                 // --take-counter (read only): store the board's serial as SN
    bool allowLower = false;                  // --allow-lower (read only): even when that lowers SN
    bool help = false;                        // --help, alone
    // watch only:
    std::optional<std::string> slotsPath;      // --slots FILE: the fixture's slot map
    bool once = false;                         // --once: the boards attached now, then end
    std::chrono::milliseconds settle{1000};    // --settle SECONDS: listed steadily this long
    std::chrono::milliseconds coolDown{3000};  // --cool-down SECONDS: gone this long, a slot is empty
};

// The options, or the reason they are refused (exactly one of the two is
// set). Refused: no or an unknown command, an unknown or repeated option, an
// option the command does not take, a missing value, a malformed location.
struct ParsedStationOptions {
    std::optional<StationOptions> options;
    std::string error;
};
ParsedStationOptions ParseStationOptions(const std::vector<std::string>& arguments);

// A USB location ID: decimal digits, or "0x" and hexadecimal digits, at
// most 0xFFFFFFFF; nothing else (no sign, blank or suffix).
std::optional<DWORD> ParseLocation(const std::string& text);

// A time in seconds as the command line takes it: digits with up to three
// decimals after a '.', at most 3600 s ("1", "0.25"); nullopt otherwise.
std::optional<std::chrono::milliseconds> ParseSeconds(const std::string& text);

// The usage text, several lines, each ending in "\n".
extern const char* const kStationUsage;

}  // namespace kalvane
