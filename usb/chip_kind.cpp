#include "chip_kind.h"

FT_DEVICE DeviceTypeOf(ftdi_chip_type type) {
    switch (type) {
        case TYPE_AM:
            return FT_DEVICE_AM;
        case TYPE_BM:
            return FT_DEVICE_BM;
        case TYPE_2232C:
            return FT_DEVICE_2232C;
        case TYPE_R:
            return FT_DEVICE_232R;
        case TYPE_2232H:
            return FT_DEVICE_2232H;
        case TYPE_4232H:
            return FT_DEVICE_4232H;
        case TYPE_232H:
            return FT_DEVICE_232H;
        case TYPE_230X:
            return FT_DEVICE_X_SERIES;
    }
    return FT_DEVICE_UNKNOWN;
}

FT_DEVICE DeviceTypeFromRelease(std::uint16_t release, bool hasSerialNumber) {
    switch (release) {
        case 0x0200:
            return hasSerialNumber ? FT_DEVICE_AM : FT_DEVICE_BM;
        case 0x0400:
            return FT_DEVICE_BM;
        case 0x0500:
            return FT_DEVICE_2232C;
        case 0x0600:
            return FT_DEVICE_232R;
        case 0x0700:
            return FT_DEVICE_2232H;
        case 0x0800:
            return FT_DEVICE_4232H;
        case 0x0900:
            return FT_DEVICE_232H;
        case 0x1000:
            return FT_DEVICE_X_SERIES;
        default:
            return FT_DEVICE_UNKNOWN;
    }
}
