// The FT232R's factory chip ID, read through FTDI's chip-ID library. That
// library is a vendor file loaded at run time, and only after its size and
// MD5 digest have matched the values this build was configured with.
//
// Both routines run on the thread that drives the form (a window's event
// loop, or kalvane-station's main thread) and use the driver unit's globals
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

// What ReadChipId found.
struct ChipIdReading {
    enum class Outcome { Read, Unread, OtherDevice };
    Outcome outcome = Outcome::Unread;
    // The chip ID when Read (0x12345678 for every chip but the FT232R, which
    // alone has one); 0 otherwise.
    DWORD chipId = 0;
    // When Unread because the chip-ID library file could not be opened or
    // read: what LoadChipIdLibrary raised ("File not found", or "<file>:
    // <system text>"). Empty otherwise.
    std::string error;
};

// Reads the factory chip ID of the device open under `handle`, and makes
// sure that afterwards the caller holds that very device or none.
// - Chip types other than the FT232R: Read with the placeholder; the device
//   is left untouched.
// - FT232R: the device's USB location is taken from the device-info node
//   that carries `handle`, and its identity (chip type, USB ID, serial
//   number, description) from FT_GetDeviceInfo. The device is closed (the
//   chip-ID library reaches it only then), the library reads the chip ID of
//   the device at that location, and the device at that location is opened
//   again into `handle` and compared with the identity taken before. A list
//   index is never used: another fixture's board plugged in or out
//   meanwhile changes nothing. (Two blank boards of one type look alike: for
//   them the location alone tells.)
// \retval Read        `chipId` holds the chip ID; the same device is open
//                     under `handle`.
// \retval Unread      no chip ID (the library file rejected or unreadable,
//                     with `error` when it could not be read; a device call
//                     or the chip-ID library failed; no chip-ID device at
//                     the location). `handle` holds the same device: the
//                     one it held when the failure came before the close,
//                     re-opened and checked when after. Or `handle` is null
//                     and nothing is open, when the device at the location
//                     could not be opened again or asked who it is.
// \retval OtherDevice the board open under `handle` no longer answers or is
//                     no longer listed (it is left open under `handle`), or
//                     the device at the location is not the one that was
//                     open, or no device is there (every handle this call
//                     opened is closed, `handle` is null): the caller must
//                     not program.
// A null `handle` afterwards means the caller must not program either way.
// Throws nothing of its own.
ChipIdReading ReadChipId(FT_HANDLE& handle);

}  // namespace kalvane
