// The driver unit: binds FTDI's D2XX library by name at run time, holds one
// function-pointer variable per entry point (each named as the library
// exports it), counts the attached devices and names status values. It also
// owns the module handle of the chip-ID library (loaded by chip_id.h).
//
// Everything here runs on the one thread that drives the form (a window's
// event loop, or kalvane-station's main thread); the variables are plain
// globals.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ftdi/d2xx.h"
#include "platform/dynamic_library.h"

namespace kalvane {

using ModuleHandle = platform::ModuleHandle;

// The module-handle value with all bits set: no library loaded. A module
// variable holds either NOT_LOADED or a loaded library, never null.
extern const ModuleHandle NOT_LOADED;

// The D2XX library and the chip-ID library; NOT_LOADED at program start.
extern ModuleHandle Ftd2xxModule;
extern ModuleHandle ChipIdModule;

// One variable per entry point, nullptr while unresolved or when the library
// lacks the name. They keep their values after an unload: callers first go
// through AttachedDeviceCount, which checks the module handle.
#define KALVANE_DECLARE_ENTRY_POINT(name, result, params) extern PFN_##name name;
KALVANE_D2XX_ENTRY_POINTS(KALVANE_DECLARE_ENTRY_POINT)
KALVANE_FTID_ENTRY_POINTS(KALVANE_DECLARE_ENTRY_POINT)
#undef KALVANE_DECLARE_ENTRY_POINT

// Resolved where the library has it (FTDI's Linux and macOS builds) and
// nullptr elsewhere; the binding does not require it.
extern PFN_FT_SetVIDPID FT_SetVIDPID;

// The chip-ID library's clean-up where it has one (FTDI's Linux and macOS
// builds), resolved by chip_id.h; UnloadChipIdLibrary calls it first.
extern PFN_FTID_Destructor FTID_Destructor;

enum LoadFtd2xxResult : int {
    FTD2XX_BOUND = 0,                // bound now or already before
    FTD2XX_LIBRARY_NOT_FOUND = 1,    // the loader found no library
    FTD2XX_ENTRY_POINT_MISSING = 2,  // a tested name is missing; the library was freed again
};

// Loads the D2XX library by its bare file name (never from the current
// directory) and resolves all 63 entry points in order, then FT_SetVIDPID.
// All names but FT_CreateDeviceInfoList, FT_GetDeviceInfoList and
// FT_SetVIDPID must be present. Returns at once with FTD2XX_BOUND when the
// library is already bound.
int LoadFtd2xx();

// Frees the D2XX library if it is loaded; Ftd2xxModule is NOT_LOADED after.
void UnloadFtd2xx();

// The current value of Ftd2xxModule.
ModuleHandle Ftd2xxHandle();

// The number of attached FTDI chips: FT_ListDevices with
// FT_LIST_NUMBER_ONLY, where a multi-port chip is listed once per channel,
// so that with two or more entries the device-info list folds the channels
// of each chip into one (AttachedChips); 0 when the library is not bound or
// the query fails. Without the device-info list, or when it disagrees with
// the count, every entry counts. After ChooseDeviceLocation: 1 when a device
// at that location is attached, 0 when none is (or the library lacks the
// device-info list).
DWORD AttachedDeviceCount();

// The device the handlers work on. By default device index 0 of all
// attached devices; after this call the device at USB location ID
// `location` alone, whatever else is attached. One choice per process,
// made before the first count (the command line's --location).
void ChooseDeviceLocation(DWORD location);

// Opens the chosen device: FT_Open(0) by default, FT_OpenEx by location
// after ChooseDeviceLocation. Gives the library's status.
FT_STATUS OpenChosenDevice(FT_HANDLE* handle);

// The device-info list (FT_CreateDeviceInfoList, FT_GetDeviceInfoList) of
// all attached devices, whatever location is chosen; empty when the library
// is not bound, lacks the list or the query fails.
std::vector<FT_DEVICE_LIST_INFO_NODE> AttachedDevices();

// One attached chip: its first channel's node of the device-info list and
// that node's index, and how many channels the list holds of it.
struct AttachedChip {
    FT_DEVICE_LIST_INFO_NODE node;
    DWORD index;
    unsigned channels;
};

// The device-info list with the channels of each multi-port chip (FT2232C,
// FT2232H, FT4232H) folded into one entry. FTDI's library lists such a chip
// once per channel, the channel's letter appended to the serial number and
// the channel in the location's last hex digit: entries of one such type
// whose serial numbers agree but for a last letter A-D and whose locations
// agree but for the last hex digit (never location 0) are one chip, the
// first of them its first channel. Empty as AttachedDevices is.
std::vector<AttachedChip> AttachedChips();

// True for FTDI's own vendor ID 0x0403 with one of its standard product IDs
// 0x6001, 0x6010, 0x6011, 0x6014 and 0x6015.
bool IsFtdiStandardVidPid(std::uint16_t vendorId, std::uint16_t productId);

// Lets the D2XX library list and open devices with this vendor and product
// ID. FTDI's Linux and macOS libraries see only FTDI's standard pairs unless
// FT_SetVIDPID adds one more, which lasts until the next call; the tool
// calls this after every reading of the settings, before devices are
// counted. Calls FT_SetVIDPID only when the library is bound, offers the
// name, and the pair is not a standard one. The status is not examined: a
// refused pair shows as no device attached.
void IncludeVidPid(std::uint16_t vendorId, std::uint16_t productId);

// The name of a status value narrowed to its low 8 bits: "FT_OK" to
// "FT_OTHER_ERROR" for 0 to 18, "NEVIM" for every other value.
std::string FtStatusName(std::int8_t status);

// Frees the chip-ID library if it is loaded, after calling its
// FTID_Destructor where it has one; ChipIdModule is NOT_LOADED after. The
// FTID_ variables keep their values.
void UnloadChipIdLibrary();

// Program end: frees the D2XX library, then the chip-ID library. Runs by
// itself when the program ends; calling it earlier is harmless.
void FinalizeDriverUnit();

}  // namespace kalvane
