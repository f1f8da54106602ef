#include "rules/chip_limits.h"

#include <cstring>

namespace kalvane {

namespace {

// The characters FTDI's library puts after the manufacturer ID in a serial
// number it makes up for a record without one.
constexpr std::size_t kMadeUpSerialCharacters = 6;

std::size_t LengthOf(const char* text) {
    return text == nullptr ? 0 : std::strlen(text);
}

}  // namespace

const ChipLimits* LimitsOfChip(FT_DEVICE type) {
    // The string area: from the first string to the checksum (the FT-X's to
    // word 0x7D), less the three descriptors' headers, in characters of two
    // bytes: 48 on the FT232R layout (the FT232B and FT2232C share it), 47
    // from 0x1A or 0x9A on the FT2232H and FT4232H, 44 from 0xA0 on the
    // FT232H, 43 from 0xA0 to 0xFB on the FT-X.
    static const ChipLimits kChips[] = {
        {FT_DEVICE_BM, "FT232B", 48, 15, false},     {FT_DEVICE_2232C, "FT2232C", 48, 14, false},
        {FT_DEVICE_232R, "FT232R", 48, 15, false},   {FT_DEVICE_2232H, "FT2232H", 47, 14, true},
        {FT_DEVICE_4232H, "FT4232H", 47, 14, true},  {FT_DEVICE_232H, "FT232H", 44, 15, true},
        {FT_DEVICE_X_SERIES, "FT-X", 43, 15, false},
    };
    for (const ChipLimits& chip : kChips) {
        if (chip.type == type) return &chip;
    }
    return nullptr;
}

std::optional<ChipRefusal> RefusalOnChip(const FT_PROGRAM_DATA& record, FT_DEVICE type,
                                         FT_STATUS eepromRead) {
    const std::size_t manufacturerAndDescription =
        LengthOf(record.Manufacturer) + LengthOf(record.Description);
    if (manufacturerAndDescription > kManufacturerAndDescription)
        return ChipRefusal{ChipRefusal::Kind::ManufacturerAndDescription, manufacturerAndDescription,
                           kManufacturerAndDescription};
    const ChipLimits* chip = LimitsOfChip(type);
    if (chip == nullptr) return std::nullopt;
    const std::size_t manufacturerId = LengthOf(record.ManufacturerId);
    std::size_t serialNumber = LengthOf(record.SerialNumber);
    if (serialNumber == 0) serialNumber = manufacturerId + kMadeUpSerialCharacters;
    if (serialNumber > chip->serialNumber)
        return ChipRefusal{ChipRefusal::Kind::SerialNumber, serialNumber, chip->serialNumber};
    const std::size_t strings = manufacturerAndDescription + manufacturerId + serialNumber;
    if (strings > chip->stringCharacters)
        return ChipRefusal{ChipRefusal::Kind::Strings, strings, chip->stringCharacters};
    if (chip->needsConfiguredEeprom &&
        (eepromRead == FT_EEPROM_NOT_PROGRAMMED || eepromRead == FT_EEPROM_NOT_PRESENT))
        return ChipRefusal{ChipRefusal::Kind::EepromBlank, 0, 0};
    return std::nullopt;
}

}  // namespace kalvane
