// The emulated FT232R that the tests of the libftdi1-based libraries share:
// one per test process (umockdev has one testbed per process), made on first
// use, with its EEPROM image in a temporary folder.
#pragma once

#include <cstdint>
#include <string>

#include "ftdi/d2xx.h"
#include "sim/eeprom_image.h"
#include "usb/emulation/ft232r_emulator.h"

namespace test_support {

constexpr std::uint32_t kEmulatedChipId = 0xC0FFEE42;
constexpr DWORD kEmulatedLocation = 0x03020000;  // bus 3, port 2

// The emulator as a chip of `model`, its image reset to an FT232R as the
// factory ships it (serial number "FT000001") and re-plugged, with no fault
// armed and the transfer count at 0.
Ft232rEmulator& FreshEmulatedChip(ChipModel model = ChipModel::Genuine);

// Whether the emulated chip's sysfs record shows ftdi_sio bound to its
// interface (the "driver" link), as a program on the machine sees it.
bool SerialDriverBoundInSysfs();

// The name of a model for test names: "Genuine" or "Clone".
const char* ModelName(ChipModel model);

// The image file of the emulated chip, as it is now.
ftdi_bench::EepromImage EmulatedImage();

// Replaces the image file; the chip shows it after a re-plug.
void SetEmulatedImage(const ftdi_bench::EepromImage& image);

}  // namespace test_support
