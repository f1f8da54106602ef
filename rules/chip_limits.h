// What FTDI's FT_EE_Program takes on each chip family, as the tool knows it
// before it reserves a serial: a record that the board's chip cannot take,
// or a board whose EEPROM holds nothing to program over, is refused while
// no serial is used yet. The limits are those FTDI's programmer's guide
// puts on the record, and the string area of each family's EEPROM layout
// (the FT232R's 48 characters, AN_121). Pure functions.
#pragma once

#include <cstddef>
#include <optional>

#include "ftdi/d2xx.h"

namespace kalvane {

// The most characters Manufacturer and Description may have together, on
// every chip.
constexpr std::size_t kManufacturerAndDescription = 40;

struct ChipLimits {
    FT_DEVICE type;
    const char* name;  // "FT232R", "FT-X", ...
    // The characters Manufacturer, ManufacturerId, Description and
    // SerialNumber may have together: what the family's string area holds.
    std::size_t stringCharacters;
    // The longest SerialNumber.
    std::size_t serialNumber;
    // The configuration lives in an external EEPROM that programming writes
    // over while keeping the chip's own bytes: a blank or absent one holds
    // nothing to keep, and is refused.
    bool needsConfiguredEeprom;
};

// The row of `type`; null for a type no row describes (the FT8U232AM and
// FT8U100AX, an unknown one).
const ChipLimits* LimitsOfChip(FT_DEVICE type);

// Why a board refuses a record before anything is written.
struct ChipRefusal {
    enum class Kind {
        ManufacturerAndDescription,  // over kManufacturerAndDescription
        SerialNumber,                // over the family's serialNumber
        Strings,                     // over the family's stringCharacters
        EepromBlank,                 // a blank or absent EEPROM on a needsConfiguredEeprom family
    };
    Kind kind;
    std::size_t characters;  // what the record has; 0 for EepromBlank
    std::size_t limit;       // 0 for EepromBlank
};

// Why a board of `type`, whose FT_EE_Read gave `eepromRead`, will not take
// `record`; nullopt when neither the record nor the family stands against
// it. The first that applies, in the order of Kind. A null text counts as
// the empty one, except a null or empty SerialNumber, which counts as the
// one FTDI's library makes up: the manufacturer ID and six characters. A
// type no row describes is held to kManufacturerAndDescription alone. The
// EEPROM is blank or absent when FT_EE_Read gave FT_EEPROM_NOT_PROGRAMMED or
// FT_EEPROM_NOT_PRESENT; an image of ours that a write left cut short reads
// otherwise (FT_EEPROM_READ_FAILED), and programming repairs it.
std::optional<ChipRefusal> RefusalOnChip(const FT_PROGRAM_DATA& record, FT_DEVICE type, FT_STATUS eepromRead);

}  // namespace kalvane
