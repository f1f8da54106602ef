// The chip types a bench device can have, and what a chip of each type is
// like when it leaves the factory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "chip_family.h"
#include "eeprom_image.h"
#include "family_image.h"
#include "ftdi/d2xx.h"

namespace eeprom {

// Values as FT_GetDeviceInfo reports them.
enum class ChipType : FT_DEVICE {
    FT232B = FT_DEVICE_BM,
    FT2232C = FT_DEVICE_2232C,
    FT232R = FT_DEVICE_232R,
    FT2232H = FT_DEVICE_2232H,
    FT4232H = FT_DEVICE_4232H,
    FT232H = FT_DEVICE_232H,
    FTX = FT_DEVICE_X_SERIES,
};

// The family table's row of the type.
const ChipFamily& Family(ChipType type);

// The family table's name of the type: "FT232R", "FT232B", "FT-X", ...
const char* ChipTypeName(ChipType type);

// The type of a name that ChipTypeName gives, or of a chip of the FT-X
// series by its own name ("FT230X", "FT231X", "FT234XD", ...); nullopt for
// any other text.
std::optional<ChipType> ParseChipType(const std::string& name);

// The device release (bcdDevice) of the chip: 0x0600, 0x0400 or 0x0500.
std::uint16_t ChipRelease(ChipType type);

// The USB ID (vendor << 16 | product) the chip reports while its EEPROM is
// blank: 0x04036001, or 0x04036010 for the FT2232C.
DWORD UnprogrammedUsbId(ChipType type);

// The image a new device of this type has. An FT232R comes programmed as
// FTDI ships it (0403:6001, "FTDI", "FT232R USB UART", the given serial
// number, 90 mA bus-powered with remote wake-up, CBUS0-4 = TXLED, RXLED,
// TXDEN, PWREN, SLEEP); the chips with an external EEPROM come blank.
EepromImage FactoryImage(ChipType type, const std::string& serialNumber);

// The image of a new chip of any type whose EEPROM has `eepromWords` words
// (the family's own memory for an internal or MTP one; for an external one
// 0 when none is fitted, else 64, 128 or 256, read as 128 words at most):
// FactoryImage for the types of the FT232R layout; otherwise the chip as its
// maker might have programmed it over a blank memory (0403 with the family's
// product ID, "FTDI", the family's name, the given serial number, enabled,
// 90 mA bus-powered), its own bytes and the user area left 0xFF.
FamilyImage NewChipImage(ChipType type, const std::string& serialNumber, unsigned eepromWords);

}  // namespace eeprom
