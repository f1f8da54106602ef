// The USB descriptors an FT232R presents for the EEPROM image it holds when
// it enumerates. Pure functions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/eeprom_image.h"

// Which FT232R is emulated.
enum class ChipModel {
    // A genuine FT232R: 32-bit EEPROM writes, writes need the preparation
    // sequence, and an image whose checksum does not match is ignored.
    Genuine,
    // A clone: every word written on its own, no preparation needed, and the
    // image's strings shown whatever its checksum.
    Clone,
};

// What the chip shows on the bus.
struct EnumeratedIdentity {
    std::uint16_t vendorId = 0x0403;
    std::uint16_t productId = 0x6001;
    std::string manufacturer;
    std::string description;
    std::string serialNumber;
    bool hasStrings = false;
    bool serialNumberEnabled = false;
    bool selfPowered = false;
    bool remoteWakeup = false;
    std::uint16_t maxPowerMilliamps = 90;
};

// The identity of a chip of `model` holding `image`: the image's own when it
// is programmed (for a genuine chip, also with a checksum that matches).
// Otherwise a genuine chip shows its built-in defaults, 0403:6001 with the
// strings "FTDI" and "FT232R USB UART" and no serial number, and a clone
// 0403:6001 without strings; both bus-powered at 90 mA.
EnumeratedIdentity IdentityOfImage(const ftdi_bench::EepromImage& image, ChipModel model);

// The 18-byte device descriptor (bcdDevice 0x0600) followed by the
// configuration descriptor with one vendor-specific interface and bulk
// endpoints 0x81 and 0x02 of 64 bytes: the sysfs "descriptors" file.
std::vector<std::uint8_t> DeviceAndConfigurationDescriptors(const EnumeratedIdentity& identity);

// String descriptor `index` (0: the language list, 0x0409); empty when the
// device has no such string.
std::vector<std::uint8_t> StringDescriptor(const EnumeratedIdentity& identity, std::uint8_t index);
