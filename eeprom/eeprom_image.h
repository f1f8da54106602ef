// The 128-byte EEPROM image in the FT232R's published layout (the bench
// models every chip type in it), and its meaning as plain values. Pure
// functions; the offsets of the strings and the checksum are the FT232R
// row's of the family table (chip_family.h).
//
// Layout (byte offsets; words are little-endian):
//   0x00      bit 1 external oscillator, bit 2 high-drive I/Os
//   0x01      endpoint size (0x40 on the FT232R)
//   0x02-0x03 vendor ID, 0x04-0x05 product ID, 0x06-0x07 release (bcdDevice)
//   0x08      0x80 | 0x40 self-powered | 0x20 remote wake-up
//   0x09      maximum bus power in 2 mA units
//   0x0A      bit 2 pull-downs in suspend, bit 3 use the serial number,
//             bit 4 use the USB version
//   0x0B      inverted lines: bit 0 TXD, 1 RXD, 2 RTS, 3 CTS, 4 DTR, 5 DSR,
//             6 DCD, 7 RI
//   0x0C-0x0D USB version (BCD)
//   0x0E/0x0F, 0x10/0x11, 0x12/0x13
//             (offset | 0x80, length in bytes) of the manufacturer, product
//             and serial-number string descriptors
//   0x14-0x16 CBUS0 to CBUS4, a nibble each (CBUS0 in the low nibble of 0x14)
//   0x17      not the tool's: kept as it was
//   0x18-     the three string descriptors (length 2 + 2 x characters, type
//             0x03, UTF-16LE); the bytes after them are the user area, which
//             programming never writes
//   0x7E-0x7F checksum: start at 0xAAAA; for each earlier word w, c ^= w and
//             then rotate c left by one bit
// Texts are 8-bit: each byte is one UTF-16 unit from U+0000 to U+00FF, as the
// vendor library widens them; reading narrows them back, so every byte
// string survives the round trip.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace eeprom {

constexpr std::size_t kImageSize = 128;
using EepromImage = std::array<std::uint8_t, kImageSize>;

// The characters that the three strings and the manufacturer ID may have
// together: FTDI's user-area size, 2 x (48 - all four lengths) (AN_121),
// never goes below zero. The manufacturer ID is not stored in the image; the
// strings' descriptors alone would fit 48 characters before the checksum.
constexpr std::size_t kStringCharacters = 48;

// The length FTDI's manufacturer IDs have ("FT"), counted where the ID a
// chip was programmed with is not known.
constexpr std::size_t kUsualManufacturerIdLength = 2;

struct EepromContents {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t release = 0;
    std::string manufacturer;
    std::string description;
    std::string serialNumber;
    std::uint16_t maxPowerMilliamps = 0;  // stored in 2 mA units: odd values round down, at most 510
    bool selfPowered = false;
    bool remoteWakeup = false;
    bool pullDownsInSuspend = false;
    bool serialNumberEnabled = false;
    bool usbVersionEnabled = false;
    std::uint16_t usbVersion = 0;
    bool externalOscillator = false;
    bool highDriveIOs = false;
    std::uint8_t endpointSize = 0;
    std::uint8_t invertedLines = 0;
    std::array<std::uint8_t, 5> cbus{};  // each 0 to 15

    bool operator==(const EepromContents& other) const;
};

// An image with every byte 0xFF: an EEPROM never programmed.
EepromImage BlankImage();

// True when the three strings and a manufacturer ID of
// `manufacturerIdLength` characters have kStringCharacters or fewer.
bool StringsFit(const EepromContents& contents, std::size_t manufacturerIdLength);

// The free user area in bytes as FTDI's FT_EE_UASize gives it (AN_121):
// 2 x (48 - (manufacturer + manufacturer ID + description + serial number)),
// or 0 when they leave nothing.
unsigned UserAreaSize(const EepromContents& contents, std::size_t manufacturerIdLength);

// `base` with `contents` encoded into it: the configuration fields, the
// string descriptors and the checksum. Every other byte keeps its value in
// `base`: byte 0x17, the bits of 0x00 and 0x0A the contents do not name, and
// the user area after the strings. The strings must fit the image
// (StringsFit with a manufacturer ID of no characters); CBUS values above 15
// keep their low nibble.
EepromImage EncodeImage(const EepromContents& contents, const EepromImage& base);

// EncodeImage onto an image of zeros.
EepromImage EncodeImage(const EepromContents& contents);

// The checksum that belongs in the last word of `image`, computed over the
// 63 words before it.
std::uint16_t ImageChecksum(const EepromImage& image);

enum class ImageState {
    Programmed,
    Blank,       // every byte 0xFF
    Unreadable,  // a string pointer or descriptor that does not describe a string inside the image
};

struct DecodedImage {
    ImageState state = ImageState::Blank;
    EepromContents contents;  // meaningful only when Programmed
    bool checksumOk = false;  // the stored checksum matches ImageChecksum
};

// What `image` says. Any 128 bytes are accepted; nothing is read outside
// the image.
DecodedImage DecodeImage(const EepromImage& image);

}  // namespace eeprom
