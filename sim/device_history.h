// What the bench remembers beyond the devices' present state, for tests that
// kill the tool and start it again:
//  - the history: every serial number ever programmed into each device, in
//    order, kept in the bench folder (file "history", one line
//    "<device id> <serial>" per successful programming) across processes and
//    across a detach;
//  - stalls: an entry point of one device that, when called next, blocks the
//    calling process until it is killed (file "stalls", one line
//    "<device id> <entry point>" each; "FT_EE_Program:written" stalls that
//    call after it has written the image and the history, just before it
//    returns). A stall is used up when it is hit,
//    so that the restarted tool runs on; the hit is written to the file
//    "stalled" ("<device id> <entry point> <pid>") before the call blocks,
//    so that a test knows when to kill.
#pragma once

#include <string>
#include <vector>

#include "bench.h"

namespace ftdi_bench {

struct HistoryEntry {
    unsigned deviceId = 0;
    std::string serialNumber;
};

// Adds one programmed serial number to the history. Throws BenchError when
// the history cannot be written.
void AppendHistory(const Bench& bench, const Device& device, const std::string& serialNumber);

// The whole history in the order of programming; empty when nothing was
// programmed. Throws BenchError when the file is malformed.
std::vector<HistoryEntry> ReadHistory(const Bench& bench);

// The stall point of FT_EE_Program after its write: the device is programmed
// and its history written, and the caller has not yet heard so.
inline constexpr char kProgramWrittenStall[] = "FT_EE_Program:written";

// Makes the next call of `entryPoint` (or kProgramWrittenStall) on `device`
// block until the process is killed or the file "stalled" is removed.
// Throws BenchError for an unknown entry point.
void SetStall(const Bench& bench, const Device& device, const std::string& entryPoint);

// For the libraries: blocks when a stall is set for this call, after using
// it up and writing the file "stalled", until that file is removed (a test
// lets the call go on); returns at once otherwise.
void StallIfAsked(const Bench& bench, const Device& device, const std::string& entryPoint);

}  // namespace ftdi_bench
