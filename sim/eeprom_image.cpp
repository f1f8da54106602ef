/*
 * Converts between EepromContents and the byte image of a device's EEPROM. EncodeImage fills the
 * fixed fields, lays the three strings one after another behind them and computes the checksum
 * last, over everything before it. DecodeImage goes the other way, first telling a blank image
 * from a written one and then following the string pointers. Both directions share the offsets and
 * bit masks below, so a change to the layout has to suit both. Callers check StringsFit before
 * encoding, because the string writer does no bounds check of its own.
 */
#include "eeprom_image.h"

#include <algorithm>

namespace ftdi_bench {
namespace {

// Byte offsets of the layout described in the header.
enum : std::size_t {
    kChipOptions = 0x00,
    kEndpointSize = 0x01,
    kVendorId = 0x02,
    kProductId = 0x04,
    kRelease = 0x06,
    kPowerAttributes = 0x08,
    kMaxPower = 0x09,
    kDeviceOptions = 0x0A,
    kInvertedLines = 0x0B,
    kUsbVersion = 0x0C,
    // Each of the three pointers takes two bytes, the flagged offset of the string and then its
    // length in bytes.
    kManufacturerPointer = 0x0E,
    kDescriptionPointer = 0x10,
    kSerialNumberPointer = 0x12,
    kCbus = 0x14,
    kStringArea = 0x18,
    kChecksum = 0x7E,
};

// The masks belong to different bytes, which is why values repeat: 0x04 is kHighDriveBit in the
// chip options and kPullDownsBit in the device options. kStringDescriptorType is a whole byte
// value, not a mask.
enum : std::uint8_t {
    kExternalOscillatorBit = 0x02,
    kHighDriveBit = 0x04,
    kBusPoweredBase = 0x80,
    kSelfPoweredBit = 0x40,
    kRemoteWakeupBit = 0x20,
    kPullDownsBit = 0x04,
    kSerialNumberBit = 0x08,
    kUsbVersionBit = 0x10,
    kPointerFlag = 0x80,
    kStringDescriptorType = 0x03,
};

// Bytes that follow the string descriptors in images made by the vendor's
// tools.
constexpr std::uint8_t kStringAreaTrailer[] = {0x02, 0x03, 0x01, 0x00};

// Descriptor bytes and the trailer for strings of no characters.
constexpr std::size_t kStringOverhead = std::size_t{3} * 2 + sizeof(kStringAreaTrailer);
// From 0x18 up to 0x7E there are 102 bytes. Three descriptor heads of 2 bytes and the 4-byte
// trailer take 10, which leaves 92 bytes, or 46 characters of two bytes each for all strings
// together.
constexpr std::size_t kStringSpace = kChecksum - kStringArea;
static_assert(kStringOverhead + 2 * kMaxStringCharacters == kStringSpace, "string budget");

std::size_t TotalCharacters(const EepromContents& c) {
    return c.manufacturer.size() + c.description.size() + c.serialNumber.size();
}

// Words are stored low byte first, so 0x0403 becomes 03 04.
void PutWord(EepromImage& image, std::size_t offset, std::uint16_t value) {
    image[offset] = static_cast<std::uint8_t>(value & 0xFF);
    image[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint16_t GetWord(const EepromImage& image, std::size_t offset) {
    return static_cast<std::uint16_t>(image[offset] | (image[offset + 1] << 8));
}

// Writes `text` as a string descriptor at `offset`, points `pointerOffset`
// at it, and returns the offset after it.
std::size_t PutString(EepromImage& image, std::size_t offset, std::size_t pointerOffset,
                      const std::string& text) {
    // The length counts its own two head bytes. "AB" at 0x18 has length 6, gets the pointer byte
    // 0x98 and makes the next string start at 0x1E.
    const std::size_t length = 2 + 2 * text.size();
    image[pointerOffset] = static_cast<std::uint8_t>(offset | kPointerFlag);
    image[pointerOffset + 1] = static_cast<std::uint8_t>(length);
    image[offset] = static_cast<std::uint8_t>(length);
    image[offset + 1] = kStringDescriptorType;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The cast to unsigned char keeps bytes from 0x80 up from being sign-extended into the
        // high byte of the word.
        PutWord(image, offset + 2 + 2 * i, static_cast<unsigned char>(text[i]));
    }
    return offset + length;
}

// Reads the string descriptor that `pointerOffset` points at; false when the
// pointer or the descriptor is not a string inside the image.
bool GetString(const EepromImage& image, std::size_t pointerOffset, std::string& text) {
    const std::uint8_t pointer = image[pointerOffset];
    const std::size_t offset = pointer & ~kPointerFlag;
    const std::size_t length = image[pointerOffset + 1];
    // These checks come before the descriptor is touched: a length of at least 2 that ends by the
    // checksum keeps both head bytes inside the image. An odd length cannot hold whole two-byte
    // characters.
    if ((pointer & kPointerFlag) == 0 || length < 2 || length % 2 != 0 || offset + length > kChecksum) {
        return false;
    }
    // The length is stored twice, in the pointer and in the descriptor, and both must agree.
    if (image[offset] != length || image[offset + 1] != kStringDescriptorType) return false;
    text.clear();
    for (std::size_t at = offset + 2; at < offset + length; at += 2) {
        const std::uint16_t unit = GetWord(image, at);
        // A std::string holds one byte per character here, so a unit above 0xFF is replaced and
        // cannot be restored by encoding again.
        text.push_back(unit <= 0xFF ? static_cast<char>(unit) : '?');
    }
    return true;
}

}  // namespace

// Compares the fields as given, not as encoded. Contents with 101 and 100 mA differ here although
// both encode to the same power byte. A new field must be added by hand, or differences in it go
// unnoticed.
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

bool StringsFit(const EepromContents& contents) {
    return TotalCharacters(contents) <= kMaxStringCharacters;
}

// Every character not used frees two bytes: 26 characters in all leave 2 * (46 - 26) = 40. The
// contents must pass StringsFit, because the subtraction is unsigned.
unsigned UserAreaSize(const EepromContents& contents) {
    return static_cast<unsigned>(2 * (kMaxStringCharacters - TotalCharacters(contents)));
}

EepromImage EncodeImage(const EepromContents& c) {
    // Bytes that no field sets stay zero, so equal contents give equal images and equal checksums.
    EepromImage image{};
    image[kChipOptions] = static_cast<std::uint8_t>((c.externalOscillator ? kExternalOscillatorBit : 0) |
                                                    (c.highDriveIOs ? kHighDriveBit : 0));
    image[kEndpointSize] = c.endpointSize;
    PutWord(image, kVendorId, c.vendorId);
    PutWord(image, kProductId, c.productId);
    PutWord(image, kRelease, c.release);
    image[kPowerAttributes] = static_cast<std::uint8_t>(
        kBusPoweredBase | (c.selfPowered ? kSelfPoweredBit : 0) | (c.remoteWakeup ? kRemoteWakeupBit : 0));
    // The byte counts units of 2 mA: 500 mA is stored as 250, an odd value is rounded down, and
    // anything above 510 mA is held at 255.
    image[kMaxPower] = static_cast<std::uint8_t>(std::min(c.maxPowerMilliamps / 2, 0xFF));
    image[kDeviceOptions] = static_cast<std::uint8_t>((c.pullDownsInSuspend ? kPullDownsBit : 0) |
                                                      (c.serialNumberEnabled ? kSerialNumberBit : 0) |
                                                      (c.usbVersionEnabled ? kUsbVersionBit : 0));
    image[kInvertedLines] = c.invertedLines;
    PutWord(image, kUsbVersion, c.usbVersion);
    // Two CBUS values share a byte, the earlier one in the low half: 1 and 2 give 0x21. Bits above
    // the low four are dropped.
    image[kCbus] = static_cast<std::uint8_t>((c.cbus[0] & 0x0F) | (c.cbus[1] & 0x0F) << 4);
    image[kCbus + 1] = static_cast<std::uint8_t>((c.cbus[2] & 0x0F) | (c.cbus[3] & 0x0F) << 4);
    image[kCbus + 2] = static_cast<std::uint8_t>(c.cbus[4] & 0x0F);

    std::size_t offset = kStringArea;
    offset = PutString(image, offset, kManufacturerPointer, c.manufacturer);
    offset = PutString(image, offset, kDescriptionPointer, c.description);
    offset = PutString(image, offset, kSerialNumberPointer, c.serialNumber);
    // With all 46 characters used the strings end at 0x7A, and the trailer fills the last four
    // bytes before the checksum.
    std::copy(std::begin(kStringAreaTrailer), std::end(kStringAreaTrailer), image.begin() + offset);

    PutWord(image, kChecksum, ImageChecksum(image));
    return image;
}

std::uint16_t ImageChecksum(const EepromImage& image) {
    std::uint16_t checksum = 0xAAAA;
    for (std::size_t offset = 0; offset < kChecksum; offset += 2) {
        checksum ^= GetWord(image, offset);
        // Rotates left by one bit, so the order of the words matters too. A first word of 0 turns
        // 0xAAAA into 0x5555.
        checksum = static_cast<std::uint16_t>(checksum << 1 | checksum >> 15);
    }
    return checksum;
}

DecodedImage DecodeImage(const EepromImage& image) {
    DecodedImage decoded;
    // Must come before the strings are read: in a blank image the length bytes are 0xFF, which is
    // odd, and GetString would make it Unreadable.
    if (image == BlankImage()) return decoded;
    // Kept apart from the state, so an image with a wrong checksum is still decoded in full.
    decoded.checksumOk = GetWord(image, kChecksum) == ImageChecksum(image);
    EepromContents& c = decoded.contents;
    if (!GetString(image, kManufacturerPointer, c.manufacturer) ||
        !GetString(image, kDescriptionPointer, c.description) ||
        !GetString(image, kSerialNumberPointer, c.serialNumber)) {
        // Strings read before the failing one stay in the contents; the other fields keep their
        // defaults.
        decoded.state = ImageState::Unreadable;
        return decoded;
    }
    decoded.state = ImageState::Programmed;
    c.externalOscillator = (image[kChipOptions] & kExternalOscillatorBit) != 0;
    c.highDriveIOs = (image[kChipOptions] & kHighDriveBit) != 0;
    c.endpointSize = image[kEndpointSize];
    c.vendorId = GetWord(image, kVendorId);
    c.productId = GetWord(image, kProductId);
    c.release = GetWord(image, kRelease);
    c.selfPowered = (image[kPowerAttributes] & kSelfPoweredBit) != 0;
    c.remoteWakeup = (image[kPowerAttributes] & kRemoteWakeupBit) != 0;
    c.maxPowerMilliamps = static_cast<std::uint16_t>(image[kMaxPower] * 2);
    c.pullDownsInSuspend = (image[kDeviceOptions] & kPullDownsBit) != 0;
    c.serialNumberEnabled = (image[kDeviceOptions] & kSerialNumberBit) != 0;
    c.usbVersionEnabled = (image[kDeviceOptions] & kUsbVersionBit) != 0;
    c.invertedLines = image[kInvertedLines];
    c.usbVersion = GetWord(image, kUsbVersion);
    c.cbus = {static_cast<std::uint8_t>(image[kCbus] & 0x0F), static_cast<std::uint8_t>(image[kCbus] >> 4),
              static_cast<std::uint8_t>(image[kCbus + 1] & 0x0F),
              static_cast<std::uint8_t>(image[kCbus + 1] >> 4),
              static_cast<std::uint8_t>(image[kCbus + 2] & 0x0F)};
    return decoded;
}

}  // namespace ftdi_bench
