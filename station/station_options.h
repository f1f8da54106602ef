// The command line of kalvane-station:
//
//   kalvane-station program [-I FILE] [--location ID] [--json] [--dry-run] [--rework]
//   kalvane-station read    [-I FILE] [--location ID] [--json] [--take-counter [--allow-lower]]
//   kalvane-station verify  [-I FILE] [--location ID] [--json]
//   kalvane-station list    [--json]
//   kalvane-station import-template FILE.xml [-I FILE] [--write] [--json]  (template_command.h)
//   kalvane-station --help
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ftdi/d2xx.h"

namespace kalvane {

enum class StationCommand { Program, Read, Verify, List };

struct StationOptions {
    StationCommand command = StationCommand::Program;
    std::optional<std::string> settingsPath;  // -I FILE, as given
    std::optional<DWORD> location;            // --location ID
    bool json = false;                        // --json
    bool dryRun = false;                      // --dry-run (program only)
    bool rework = false;                      // --rework (program only): the board's own serial again
    bool takeCounter = false;                 // --take-counter (read only): store the board's serial as SN
    bool allowLower = false;                  // --allow-lower (read only): even when that lowers SN
    bool help = false;                        // --help, alone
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

// The usage text, several lines, each ending in "\n".
extern const char* const kStationUsage;

}  // namespace kalvane
