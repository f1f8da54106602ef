// The USB descriptors an emulated FTDI chip presents for the EEPROM image it
// holds when it enumerates. Pure functions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "eeprom/chip_family.h"
#include "eeprom/family_image.h"

// How the emulated chip takes EEPROM writes and what it shows.
enum class ChipModel {
    // A genuine chip: an FT232R writes 32 bits at a time (pairs); an image
    // whose checksum does not match is ignored.
    Genuine,
    // A clone: every word written on its own, and the image's strings shown
    // whatever its checksum.
    Clone,
    // A clone that accepts every write and keeps nothing (reported for
    // FT232R clones).
    IgnoresWrites,
    // A chip that keeps the bitwise AND of the old and the new word
    // (reported for an FT232R, presumably genuine).
    AndsWrites,
};

// The name of a model: "genuine", "clone", "ignores-writes", "ands-writes".
const char* ChipModelName(ChipModel model);

// Whether a chip of `model` ignores an image whose checksum does not match
// and shows its built-in defaults, as a genuine chip does.
bool ShowsDefaultsForABadChecksum(ChipModel model);

// What the chip shows on the bus.
struct EnumeratedIdentity {
    std::uint16_t vendorId = 0x0403;
    std::uint16_t productId = 0x6001;
    std::uint16_t release = 0x0600;
    unsigned interfaces = 1;  // one per channel
    std::string manufacturer;
    std::string description;
    std::string serialNumber;
    bool hasStrings = false;
    bool serialNumberEnabled = false;
    bool selfPowered = false;
    bool remoteWakeup = false;
    std::uint16_t maxPowerMilliamps = 90;
};

// The identity of a chip of `family` and `model` holding `image`: the
// image's own when it is programmed (for a genuine chip, also with a
// checksum that matches). Otherwise it shows FTDI's IDs for the family
// (0403:6001 for an FT232R), bus-powered at 90 mA; a genuine FT232R also its
// built-in strings "FTDI" and "FT232R USB UART" and no serial number, every
// other chip no strings (what the later families show then is not known).
EnumeratedIdentity IdentityOfImage(const eeprom::ChipFamily& family, const eeprom::FamilyImage& image,
                                   ChipModel model);

// The 18-byte device descriptor (the identity's bcdDevice) followed by the
// configuration descriptor with one vendor-specific interface per channel,
// each with bulk endpoints of 64 bytes (0x81 and 0x02 for the first, 0x83
// and 0x04 for the second...): the sysfs "descriptors" file.
std::vector<std::uint8_t> DeviceAndConfigurationDescriptors(const EnumeratedIdentity& identity);

// String descriptor `index` (0: the language list, 0x0409); empty when the
// device has no such string.
std::vector<std::uint8_t> StringDescriptor(const EnumeratedIdentity& identity, std::uint8_t index);
