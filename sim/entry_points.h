// The names of the vendor libraries' entry points, as faults name them.
#pragma once

#include <string>
#include <vector>

namespace ftdi_bench {

// Every D2XX entry point, in the order of the declarations.
const std::vector<std::string>& D2xxEntryPointNames();

// The chip-ID library's entry points.
const std::vector<std::string>& ChipIdEntryPointNames();

// True for a name of either list.
bool IsEntryPointName(const std::string& name);

// True for the entry points that name no device, whose faults belong to
// the bench as a whole: FT_ListDevices, FT_CreateDeviceInfoList,
// FT_GetDeviceInfoList and FTID_GetNumDevices. Every other entry point's
// faults belong to one device.
bool IsBenchWideEntryPoint(const std::string& name);

}  // namespace ftdi_bench
