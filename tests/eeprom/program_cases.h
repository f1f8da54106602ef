// Records that FT_EE_Program takes or refuses on an FT232R, and what it must
// leave: one table for the bench's library and the libftdi1-based one, so
// that the two answer alike. Each library's test programs a chip whose user
// area holds a pattern and checks the status, the user-area size, the
// pattern after the strings (or, for a refusal, the whole image) and the
// serial number the chip then holds.
#pragma once

#include <cstddef>
#include <ctime>
#include <ostream>
#include <string>

#include "eeprom/eeprom_image.h"
#include "eeprom/program_data.h"
#include "ftdi/d2xx.h"

namespace program_cases {

struct ProgramCase {
    const char* name;
    std::string manufacturer;
    std::string manufacturerId;
    std::string description;
    std::string serialNumber;  // empty: the library makes one up
    FT_STATUS status;
    unsigned userAreaSize;  // when programmed
};

inline std::ostream& operator<<(std::ostream& out, const ProgramCase& c) {
    return out << c.name;
}

// AN_121's user-area size for these lengths, the manufacturer ID counted.
constexpr unsigned UserArea(std::size_t characters) {
    return static_cast<unsigned>(2 * (48 - characters));
}

inline const ProgramCase kProgramCases[] = {
    {"TheToolsRecord", "VORT", "J2", "Tester", "J2000001", FT_OK, UserArea(4 + 2 + 6 + 8)},
    {"LongManufacturerIdCounts", "VORT", "ABCDEF", "Tester", "J2000001", FT_OK, UserArea(4 + 6 + 6 + 8)},
    {"NoSerialNumberGetsOneMadeUp", "VORT", "J2", "Tester", "", FT_OK, UserArea(4 + 2 + 6 + 8)},
    {"FortyCharactersOfManufacturerAndDescription", "VORT", "", std::string(36, 'd'), "1", FT_OK,
     UserArea(4 + 36 + 1)},
    {"FortyOneCharactersOfManufacturerAndDescription", "VORT", "", std::string(37, 'd'), "1",
     FT_INVALID_PARAMETER, 0},
    {"FifteenCharacterSerial", "V", "", "D", "0123456789ABCDE", FT_OK, UserArea(1 + 1 + 15)},
    {"SixteenCharacterSerial", "V", "", "D", "0123456789ABCDEF", FT_INVALID_PARAMETER, 0},
    {"StringsFillTheEeprom", "VORT", "J2", std::string(34, 'd'), "J2000001", FT_OK, 0},
    {"StringsOverTheEeprom", "VORT", "J2", std::string(35, 'd'), "J2000001", FT_OTHER_ERROR, 0},
};

// A factory FT232R's image with every byte from the strings' start to the
// checksum set to a pattern, as a customer's data in the user area.
inline eeprom::EepromImage PatternedImage() {
    eeprom::EepromImage image = eeprom::FactoryImage(eeprom::ChipType::FT232R, "FT000001");
    for (std::size_t i = 0x18; i < 0x7E; ++i) image[i] = static_cast<std::uint8_t>(0xC3 ^ i);
    return image;
}

// The byte after the three strings that `test` programs.
inline std::size_t StringsEnd(const ProgramCase& test, const std::string& serialNumber) {
    return 0x18 + 6 + 2 * (test.manufacturer.size() + test.description.size() + serialNumber.size());
}

// True when `serialNumber` is what the library may have made up for `test`
// between `before` and `after`, or the case's own serial.
inline bool ExpectedSerial(const ProgramCase& test, const std::string& serialNumber, std::time_t before,
                           std::time_t after) {
    if (!test.serialNumber.empty()) return serialNumber == test.serialNumber;
    return serialNumber == eeprom::GeneratedSerialNumber(test.manufacturerId, before) ||
           serialNumber == eeprom::GeneratedSerialNumber(test.manufacturerId, after);
}

}  // namespace program_cases
