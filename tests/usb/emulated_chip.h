// The emulated FT232R that the tests of the libftdi1-based libraries share:
// one per test process (umockdev has one testbed per process), made on first
// use, with its EEPROM image in a temporary folder.
#pragma once

#include <cstdint>
#include <string>

#include "eeprom/eeprom_image.h"
#include "eeprom/family_image.h"
#include "ftdi/d2xx.h"
#include "usb/emulation/ft232r_emulator.h"

namespace test_support {

constexpr std::uint32_t kEmulatedChipId = 0xC0FFEE42;
constexpr DWORD kEmulatedLocation = 0x03020000;  // bus 3, port 2

// The emulator as a chip of `model`, its image reset to an FT232R as the
// factory ships it (serial number "FT000001") and re-plugged, with no fault
// armed and the transfer count at 0.
Ft232rEmulator& FreshEmulatedChip(ChipModel model = ChipModel::Genuine);

// The emulator as a chip of `profile` and `model` holding `image` (the
// profile's words), re-plugged, with no fault armed and the transfer count
// at 0.
Ft232rEmulator& FreshEmulatedFamilyChip(const ChipProfile& profile, const eeprom::FamilyImage& image,
                                        ChipModel model = ChipModel::Genuine);

// Whether the emulated chip's sysfs record shows ftdi_sio bound to its
// interface (the "driver" link), as a program on the machine sees it.
bool SerialDriverBoundInSysfs();

// The name of a model for test names: "Genuine", "Clone", ...
const char* ModelName(ChipModel model);

// The image file of the emulated chip, as it is now.
eeprom::EepromImage EmulatedImage();

// The image file's bytes, of any family.
eeprom::FamilyImage EmulatedImageBytes();

// Replaces the image file; the chip shows it after a re-plug.
void SetEmulatedImage(const eeprom::EepromImage& image);

}  // namespace test_support
