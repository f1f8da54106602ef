#include "chip_type.h"

namespace ftdi_bench {

const char* ChipTypeName(ChipType type) {
    switch (type) {
        case ChipType::FT232B:
            return "FT232B";
        case ChipType::FT2232C:
            return "FT2232C";
        case ChipType::FT232R:
            return "FT232R";
    }
    return "?";
}

std::optional<ChipType> ParseChipType(const std::string& name) {
    for (ChipType type : {ChipType::FT232B, ChipType::FT2232C, ChipType::FT232R}) {
        if (name == ChipTypeName(type)) return type;
    }
    return std::nullopt;
}

std::uint16_t ChipRelease(ChipType type) {
    switch (type) {
        case ChipType::FT232B:
            return 0x0400;
        case ChipType::FT2232C:
            return 0x0500;
        case ChipType::FT232R:
            return 0x0600;
    }
    return 0;
}

DWORD UnprogrammedUsbId(ChipType type) {
    return type == ChipType::FT2232C ? 0x04036010u : 0x04036001u;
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

}  // namespace ftdi_bench
