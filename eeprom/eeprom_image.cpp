/*
 * Adds the FT232R's own fields to the codec that all families share. Encoding lets
 * ProgramFamilyImage write the common fields and strings first, then sets the FT232R bytes and
 * recomputes the checksum last. Decoding goes the same way: DecodeFamilyImage settles the state
 * and the common fields, and the FT232R fields are filled in only for a programmed image. Every
 * call into the shared codec passes the FT232R row, whichever chip type the image belongs to.
 */
#include "eeprom_image.h"

#include <algorithm>

#include "chip_family.h"
#include "family_image.h"

namespace eeprom {
namespace {

// Byte offsets of the FT232R's own fields (the header's layout); the shared
// ones are family_image.h's.
enum : std::size_t {
    kChipOptions = 0x00,
    kEndpointSize = 0x01,
    kRelease = 0x06,
    kDeviceOptions = 0x0A,
    kInvertedLines = 0x0B,
    kUsbVersion = 0x0C,
    kCbus = 0x14,
};

enum : std::uint8_t {
    kExternalOscillatorBit = 0x02,
    kHighDriveBit = 0x04,
    kUsbVersionBit = 0x10,
};

// The reference can be kept for the whole run because the table is itself a static that never
// changes.
const ChipFamily& Ft232r() {
    static const ChipFamily& family = *FamilyOfType(FT_DEVICE_232R);
    return family;
}

FamilyImage AsFamilyImage(const EepromImage& image) {
    return FamilyImage(image.begin(), image.end());
}

// Low byte first: 0x0600 at offset 0x06 puts 0x00 there and 0x06 at 0x07.
void PutWord(EepromImage& image, std::size_t offset, std::uint16_t value) {
    image[offset] = static_cast<std::uint8_t>(value & 0xFF);
    image[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint16_t GetWord(const EepromImage& image, std::size_t offset) {
    return static_cast<std::uint16_t>(image[offset] | (image[offset + 1] << 8));
}

// `bits` of `value` set as `on` says, the others kept.
std::uint8_t WithBits(std::uint8_t value, std::uint8_t bits, bool on) {
    return static_cast<std::uint8_t>(on ? value | bits : value & ~bits);
}

// Leaves out the manufacturer ID, which is not stored in the image; callers add its length where
// FTDI's limit counts it.
std::size_t TotalCharacters(const EepromContents& c) {
    return c.manufacturer.size() + c.description.size() + c.serialNumber.size();
}

}  // namespace

// Compares the values as given, not as stored: contents with 91 mA differ from what decoding their
// own image yields, since that holds 90.
bool EepromContents::operator==(const EepromContents& o) const {
    return vendorId == o.vendorId && productId == o.productId && release == o.release &&
           manufacturer == o.manufacturer && description == o.description && serialNumber == o.serialNumber &&
           maxPowerMilliamps == o.maxPowerMilliamps && selfPowered == o.selfPowered &&
           remoteWakeup == o.remoteWakeup && pullDownsInSuspend == o.pullDownsInSuspend &&
           serialNumberEnabled == o.serialNumberEnabled && usbVersionEnabled == o.usbVersionEnabled &&
           usbVersion == o.usbVersion && externalOscillator == o.externalOscillator &&
           highDriveIOs == o.highDriveIOs && endpointSize == o.endpointSize &&
           invertedLines == o.invertedLines && cbus == o.cbus;
}

EepromImage BlankImage() {
    EepromImage image;
    image.fill(0xFF);
    return image;
}

bool StringsFit(const EepromContents& contents, std::size_t manufacturerIdLength) {
    // Two separate limits: FTDI's count of 48 includes the manufacturer ID, while the room in the
    // image concerns only the stored strings.
    return TotalCharacters(contents) + manufacturerIdLength <= kStringCharacters &&
           TotalCharacters(contents) <= StringCapacity(Ft232r(), kImageSize);
}

unsigned UserAreaSize(const EepromContents& contents, std::size_t manufacturerIdLength) {
    const std::size_t used = TotalCharacters(contents) + manufacturerIdLength;
    // The comparison comes first because the unsigned subtraction would wrap. With "FTDI", "FT232R
    // USB UART", an 8-character serial number and a 2-character ID, 29 are used and 2 x 19 = 38
    // bytes remain.
    return used >= kStringCharacters ? 0 : static_cast<unsigned>(2 * (kStringCharacters - used));
}

EepromImage EncodeImage(const EepromContents& contents) {
    return EncodeImage(contents, EepromImage{});
}

EepromImage EncodeImage(const EepromContents& c, const EepromImage& base) {
    const FamilyImage shared = ProgramFamilyImage(Ft232r(), AsFamilyImage(base), c);
    EepromImage image{};
    // Relies on the shared codec returning no more than the 128 bytes it was given, as the array
    // cannot grow.
    std::copy(shared.begin(), shared.end(), image.begin());
    image[kChipOptions] =
        WithBits(WithBits(image[kChipOptions], kExternalOscillatorBit, c.externalOscillator), kHighDriveBit,
                 c.highDriveIOs);
    image[kEndpointSize] = c.endpointSize;
    PutWord(image, kRelease, c.release);
    // Changes one bit only, because the pull-down and serial-number flags share this byte and a
    // plain assignment would lose them.
    image[kDeviceOptions] = WithBits(image[kDeviceOptions], kUsbVersionBit, c.usbVersionEnabled);
    image[kInvertedLines] = c.invertedLines;
    PutWord(image, kUsbVersion, c.usbVersion);
    // Two outputs a byte, the lower-numbered one in the low nibble: values 2, 3, 0, 1, 5 become
    // 0x32, 0x10, 0x05. The masks keep a value above 15 from spilling into its neighbour.
    image[kCbus] = static_cast<std::uint8_t>((c.cbus[0] & 0x0F) | (c.cbus[1] & 0x0F) << 4);
    image[kCbus + 1] = static_cast<std::uint8_t>((c.cbus[2] & 0x0F) | (c.cbus[3] & 0x0F) << 4);
    image[kCbus + 2] = static_cast<std::uint8_t>(c.cbus[4] & 0x0F);
    // Has to follow every other write: the bytes set above are covered by the checksum, so the one
    // computed with the shared fields may no longer match.
    PutWord(image, kImageSize - 2, ImageChecksum(image));
    return image;
}

std::uint16_t ImageChecksum(const EepromImage& image) {
    return FamilyChecksum(Ft232r(), AsFamilyImage(image));
}

DecodedImage DecodeImage(const EepromImage& image) {
    DecodedImage decoded = DecodeFamilyImage(Ft232r(), AsFamilyImage(image));
    // A blank or unreadable image is returned before its FT232R bytes are interpreted, so 0xFF
    // filler never turns into settings.
    if (decoded.state != ImageState::Programmed) return decoded;
    EepromContents& c = decoded.contents;
    c.externalOscillator = (image[kChipOptions] & kExternalOscillatorBit) != 0;
    c.highDriveIOs = (image[kChipOptions] & kHighDriveBit) != 0;
    c.endpointSize = image[kEndpointSize];
    c.usbVersionEnabled = (image[kDeviceOptions] & kUsbVersionBit) != 0;
    c.invertedLines = image[kInvertedLines];
    c.usbVersion = GetWord(image, kUsbVersion);
    c.cbus = {static_cast<std::uint8_t>(image[kCbus] & 0x0F), static_cast<std::uint8_t>(image[kCbus] >> 4),
              static_cast<std::uint8_t>(image[kCbus + 1] & 0x0F),
              static_cast<std::uint8_t>(image[kCbus + 1] >> 4),
              static_cast<std::uint8_t>(image[kCbus + 2] & 0x0F)};
    return decoded;
}

}  // namespace eeprom
