// The check a quality station runs at the end of the line (kalvane-station
// verify): the EEPROM record a device holds against the one the settings
// would program.
#pragma once

#include <string>
#include <vector>

#include "ftdi/d2xx.h"

namespace kalvane {

struct FieldDifference {
    std::string field;     // e.g. "VendorId", "Description", "SerialNumber"
    std::string expected;  // UTF-8 texts; numbers as the record holds them
    std::string found;
};

// Every field in which `found` (read back with FT_EE_Read, Version 2) differs
// from `expected` (MakeProgrammingRecord): the USB identity, the manufacturer
// and description, the power and wake-up fields of the version 0 block and
// of the block of `type` (BM, 2232C or 232R, with the FT232R's CBUS pins),
// and the serial number. The serial is not compared with `expected`'s: it
// must begin with `prefix` and be at most 8 bytes with no control
// character, or be empty when the record disables serial numbers. The
// manufacturer ID and PnP are not compared: the EEPROM does not keep them.
std::vector<FieldDifference> DifferingFields(const FT_PROGRAM_DATA& expected, const FT_PROGRAM_DATA& found,
                                             FT_DEVICE type, const std::string& prefix);

}  // namespace kalvane
