// kalvane-station watch: hands-free and gang programming. The watcher lists
// the bus, and each board that has settled in a slot of the fixture is
// programmed by a worker of its own, `kalvane-station program --location
// LOC --json` (this same program), so that every rule of the one-board
// path, its settings lock, its record and its signal hold, holds for each
// board as it does for a jig's call, and boards on several slots run at
// once. The watcher reads the workers' event lines (their codes and fields,
// never their texts) and writes one event per board:
//   I_BOARD_BEGIN    slot, location
//   I_BOARD_DONE     slot, location, serial, chip_id, user_area, notice
//   E_BOARD_FAILED   slot, location, serial (the one used up, or null),
//                    status (the failing call's status name), notice
//   I_BOARD_SKIPPED  slot, location, reason ("already-programmed"), notice
//   W_BOARD_AGAIN    slot, location, notice: nothing was done (busy, or
//                    not found), tried again (up to 5 times, then failed)
//   I_BOARD_REMOVED  slot, location: the slot is empty again
//   W_UNMAPPED       location: a board outside the slot map, left alone
//   W_STOPPING       reason ("signal", or "unrecorded": a board was
//                    programmed without its record, which stops the line),
//                    signal, in_flight: no board begins any more
// and at its end one I_SLOT line per slot (programmed, failed, skipped) and
// the RESULT (command "watch"), with the worst exit code of the boards it
// touched (board_report.h). A slot map that cannot be read is E_SLOT_MAP.
#pragma once

#include <string>

#include "station/event_lines.h"
#include "station/station_options.h"

namespace kalvane {

int RunWatch(const StationOptions& options, const std::string& programPath, EventLines& lines);

}  // namespace kalvane
