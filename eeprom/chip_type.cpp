/*
 * Answers questions about a chip type from its row of the family table and builds the image a new
 * device starts with. ChipType shares its values with FT_DEVICE, so plain casts lead to the row
 * and back. NewChipImage takes FactoryImage's result for the FT232R layout and otherwise programs
 * maker's values over erased memory.
 */
#include "chip_type.h"

#include <algorithm>

namespace eeprom {

// The type must be one of the enumerators, each of which has a row; for another value the lookup
// gives null and the dereference is undefined.
const ChipFamily& Family(ChipType type) {
    return *FamilyOfType(static_cast<FT_DEVICE>(type));
}

const char* ChipTypeName(ChipType type) {
    return Family(type).name;
}

std::optional<ChipType> ParseChipType(const std::string& name) {
    for (const ChipFamily& family : ChipFamilies()) {
        if (name == family.name) return static_cast<ChipType>(family.type);
    }
    // The members of the FT-X series, which all report the one type.
    for (const char* member :
         {"FT200XD", "FT201X", "FT220X", "FT221X", "FT230X", "FT231X", "FT234XD", "FT240X"}) {
        if (name == member) return ChipType::FTX;
    }
    return std::nullopt;
}

std::uint16_t ChipRelease(ChipType type) {
    return Family(type).release;
}

DWORD UnprogrammedUsbId(ChipType type) {
    return DWORD{0x0403} << 16 | Family(type).productId;
}

EepromImage FactoryImage(ChipType type, const std::string& serialNumber) {
    // The FT232B and FT2232C also reach this point through NewChipImage, as their rows use the
    // FT232R layout, and get 0xFF throughout.
    if (type != ChipType::FT232R) return BlankImage();
    EepromContents c;
    c.vendorId = 0x0403;
    c.productId = 0x6001;
    c.release = ChipRelease(type);
    c.manufacturer = "FTDI";
    c.description = "FT232R USB UART";
    c.serialNumber = serialNumber;
    c.maxPowerMilliamps = 90;
    c.remoteWakeup = true;
    c.serialNumberEnabled = true;
    c.usbVersion = 0x0200;
    c.endpointSize = 0x40;
    c.cbus = {FT_232R_CBUS_TXLED, FT_232R_CBUS_RXLED, FT_232R_CBUS_TXDEN, FT_232R_CBUS_PWRON,
              FT_232R_CBUS_SLEEP};
    // Encoded over zeros, so the user area after the strings starts as 0x00, not as the 0xFF of
    // the shared layout.
    return EncodeImage(c);
}

FamilyImage NewChipImage(ChipType type, const std::string& serialNumber, unsigned eepromWords) {
    const ChipFamily& family = Family(type);
    if (family.layout == ImageLayout::Ft232r) {
        const EepromImage image = FactoryImage(type, serialNumber);
        return FamilyImage(image.begin(), image.end());
    }
    // Two bytes a word, capped at 256: 64 words give 128 bytes, 128 and 256 words both give 256,
    // and 0 gives an empty image that is returned unprogrammed.
    FamilyImage blank(std::min<std::size_t>(2 * std::size_t{eepromWords}, 256), 0xFF);
    if (blank.empty()) return blank;
    EepromContents maker;
    maker.vendorId = 0x0403;
    maker.productId = family.productId;
    maker.manufacturer = "FTDI";
    maker.description = family.name;
    maker.serialNumber = serialNumber;
    maker.serialNumberEnabled = true;
    maker.maxPowerMilliamps = 90;
    return ProgramFamilyImage(family, blank, maker);
}

}  // namespace eeprom
