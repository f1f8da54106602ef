// The text files that describe a bench: the device list ("devices") and
// the injected faults ("faults"). Pure parsing and formatting.
//
// devices:
//   ftdi-bench 1
//   next-device 3
//   device 1 FT232R 0x00001001 0xC0DE0001     (id, type, location, chip ID)
// faults:
//   fault 1 FT_EE_Program 0x00000004 once     (device id, entry point, status, once|always)
//   fault bench FT_ListDevices 0x00000004 always
// Lines are in any order after the first; numbers are decimal or 0x-hex.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "eeprom/chip_type.h"
#include "ftdi/d2xx.h"

namespace ftdi_bench {

// A device on the bench. Its id names its files and never changes; its
// index is its place in the device list, which shifts as devices detach.
struct Device {
    unsigned id = 0;
    eeprom::ChipType type = eeprom::ChipType::FT232R;
    DWORD location = 0;
    DWORD chipId = 0;
};

struct Manifest {
    unsigned nextId = 1;  // the id the next attached device gets; ids are never reused
    std::vector<Device> devices;
};

struct Fault {
    std::optional<unsigned> deviceId;  // nullopt: a fault of the bench as a whole
    std::string entryPoint;
    FT_STATUS status = FT_OK;
    bool once = false;
};

// The parsed file. Throws BenchError("line N: ...") when the text is not a
// well-formed file of its kind: an unknown first line or keyword, a bad
// number, an unknown chip type or entry point, a repeated device id or
// location, or a device id not below next-device.
// `uniqueLocations` false reads the shelf of pulled boards, which may hold
// several boards pulled from one location.
Manifest ParseManifest(const std::string& text, bool uniqueLocations = true);
std::vector<Fault> ParseFaults(const std::string& text);

std::string FormatManifest(const Manifest& manifest);
std::string FormatFaults(const std::vector<Fault>& faults);

}  // namespace ftdi_bench
