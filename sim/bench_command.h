// The ftdi-bench command: creates a bench, attaches and detaches devices,
// sets faults, and shows a device's EEPROM and last programming record.
//
//   ftdi-bench init DIR
//   ftdi-bench attach DIR [--type FT232R|FT232B|FT2232C] [--location N] [--chip-id N]
//                                       prints the new device's index
//   ftdi-bench detach DIR INDEX
//   ftdi-bench fault DIR INDEX ENTRYPOINT STATUS [--once]
//   ftdi-bench fault DIR INDEX ENTRYPOINT clear
//   ftdi-bench fault DIR bench ENTRYPOINT STATUS [--once] | clear
//                                       (FT_ListDevices, FT_CreateDeviceInfoList,
//                                        FT_GetDeviceInfoList, FTID_GetNumDevices)
//   ftdi-bench fault DIR list STATUS [--once] | clear      (short for bench FT_ListDevices)
//   ftdi-bench show DIR INDEX           the decoded image, "Key: value" lines
//   ftdi-bench record DIR INDEX         the last programming record, "Field: value" lines
//   ftdi-bench handles DIR              the number of handles open now
//   ftdi-bench set-serial DIR INDEX TEXT
// Numbers are decimal or 0x-hex; IDs are printed in 0x-hex.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace ftdi_bench {

// Runs the command `args` (without the program name), printing results to
// `out`. Returns the exit status: 0 on success, 2 after writing one line to
// `err` for bad use or a bad bench.
int RunBenchCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace ftdi_bench
