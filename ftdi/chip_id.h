// The FT232R's factory chip ID, read through FTDI's chip-ID library. That
// library is a vendor file loaded at run time, and only after its size and
// MD5 digest have matched the values this build was configured with.
//
// Both routines run on the GUI thread and use the driver unit's globals
// (ftd2xxEx.h); the D2XX library must be bound before ReadChipId is called.
#pragma once

#include <string>

#include "ftdi/d2xx.h"

namespace kalvane {

// Loads the chip-ID library once and resolves its three entry points.
// Returns true at once when it is already loaded (the file is not looked at
// again). Otherwise opens KALVANE_CHIPID_LIBRARY_NAME in the current
// directory, and returns false, loading nothing, when its size or digest
// differs from the configured values, the loader rejects it or it lacks any
// of the three entry points (it is then freed again, as if never loaded). The library
// loaded is the very file that was checked, through the same open file, never
// a file found by a search path. A library that exports FTID_Constructor
// (FTDI's Linux and macOS builds) has it called once, right after loading.
// Throws platform::PlatformError when the file cannot be opened or read
// ("File not found" for a missing file) or is no regular file; the open
// never blocks (a FIFO at the path is refused, not waited on).
bool LoadChipIdLibrary();

// One line (without line end) naming the chip-ID library file this build
// accepts: its name, size in bytes and MD5 digest, and whether it is the
// simulated bench's (a test build). Written at start-up with STORECHIPID, so
// that a line can check its file against the build.
std::string AcceptedChipIdFileText();

// Gives the chip ID of the device open under `handle` in `chipId`.
// - Chip types other than the FT232R: chipId is 0x12345678, the result true,
//   and the device is left untouched.
// - FT232R: the device is closed (handle set to 0), the chip-ID library
//   is asked for the chip ID of the device at the same USB location, and the
//   device is re-opened by that location into `handle`. The result is true
//   only when a chip ID was read and the device re-opened.
// On every failure that returns, chipId is 0, except that a chip ID already
// read stays when only the re-open fails. Which of `handle` and the device
// state the caller then holds depends on how far the routine got: before the
// close the device stays open under the unchanged handle; after a successful
// close and before the re-open, handle is 0 and the device closed. The caller
// closes whatever handle it holds afterwards.
// Throws what LoadChipIdLibrary throws, with chipId 0 and the device open.
bool ReadChipId(FT_HANDLE& handle, DWORD& chipId);

}  // namespace kalvane
