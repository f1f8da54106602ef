// FTDI device types (FT_DEVICE values) from what libftdi1 tells.
#pragma once

#include <ftdi.h>

#include <cstdint>

#include "ftdi/d2xx.h"

// The type libftdi1 detects on open.
FT_DEVICE DeviceTypeOf(ftdi_chip_type type);

// The type of a device not opened yet, from its release number (bcdDevice)
// and whether it has a serial-number string, by the rule libftdi1 applies
// on open: 0x0400 (or 0x0200 without serial number) FT232B/BM, 0x0200 AM,
// 0x0500 FT2232C, 0x0600 FT232R, 0x0700 FT2232H, 0x0800 FT4232H, 0x0900
// FT232H, 0x1000 X series; anything else FT_DEVICE_UNKNOWN.
FT_DEVICE DeviceTypeFromRelease(std::uint16_t release, bool hasSerialNumber);
