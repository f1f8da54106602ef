#include "chip_type.h"

namespace eeprom {

const ChipFamily& Family(ChipType type) {
    return *FamilyOfType(static_cast<FT_DEVICE>(type));
}

const char* ChipTypeName(ChipType type) {
    return Family(type).name;
}

std::optional<ChipType> ParseChipType(const std::string& name) {
    for (ChipType type : {ChipType::FT232B, ChipType::FT2232C, ChipType::FT232R}) {
        if (name == ChipTypeName(type)) return type;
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
    return EncodeImage(c);
}

}  // namespace eeprom
