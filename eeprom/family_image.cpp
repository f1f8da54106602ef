/*
 * Converts between a chip's EEPROM image, held as a byte vector, and EepromContents, without
 * talking to a device. StringAreaOf sets the bounds that decoding, the capacity figure and
 * programming share, so they agree on where strings may lie. Decoding follows three pointers into
 * that area; programming copies the current image, overwrites the shared fields, lays the strings
 * end to end and computes the checksum last. ProgramFamilyImage checks no sizes itself, so
 * FamilyRefusal must first have returned FT_OK for the same image and contents.
 */
#include "family_image.h"

#include <algorithm>

#include "program_data.h"

namespace eeprom {
namespace {

// Byte offsets of the shared fields (family_image.h).
enum : std::size_t {
    kVendorId = 0x02,
    kProductId = 0x04,
    kRelease = 0x06,
    kPowerAttributes = 0x08,
    kMaxPower = 0x09,
    kDeviceOptions = 0x0A,
    kManufacturerPointer = 0x0E,
    kDescriptionPointer = 0x10,
    kSerialNumberPointer = 0x12,
};

enum : std::uint8_t {
    kBusPoweredBase = 0x80,
    kSelfPoweredBit = 0x40,
    kRemoteWakeupBit = 0x20,
    kPullDownsBit = 0x04,
    kSerialNumberBit = 0x08,
    kPointerFlag = 0x80,
    kStringDescriptorType = 0x03,
};

// The descriptors' bytes for strings of no characters.
constexpr std::size_t kStringOverhead = std::size_t{3} * 2;

// The byte range [first, end) the strings may use in an image of `bytes`.
struct StringArea {
    std::size_t first;
    std::size_t end;
};

StringArea StringAreaOf(const ChipFamily& family, std::size_t bytes) {
    // The mask needs `bytes` to be a power of two. In a 128-byte image it strips the flag, so a
    // pointer of 0x98 gives offset 0x18; in a 256-byte image the 0x80 bit survives and is part of
    // the offset.
    const std::size_t first = family.firstStringPointer & (bytes - 1);
    // An external EEPROM's strings may run up to the checksum, whatever its
    // size; the other families' end where their row says.
    const std::size_t end =
        family.storage == Storage::External ? bytes - 2 : 2 * (std::size_t{family.lastStringWord} + 1);
    // A start beyond the end becomes an empty area, so the unsigned `end - first` in
    // StringCapacity cannot wrap.
    return {first, std::max(first, end)};
}

std::uint16_t GetWord(const FamilyImage& image, std::size_t offset) {
    // Low byte first. Nothing checks the offset, so both bytes must lie inside the image.
    return static_cast<std::uint16_t>(image[offset] | (image[offset + 1] << 8));
}

void PutWord(FamilyImage& image, std::size_t offset, std::uint16_t value) {
    image[offset] = static_cast<std::uint8_t>(value & 0xFF);
    image[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::size_t TotalCharacters(const EepromContents& c) {
    return c.manufacturer.size() + c.description.size() + c.serialNumber.size();
}

// Writes `text` as a string descriptor at `offset`, points `pointerOffset`
// at it, and returns the offset after it.
std::size_t PutString(FamilyImage& image, std::size_t offset, std::size_t pointerOffset,
                      const std::string& text) {
    // Two header bytes and two per character, so four characters take 10 bytes. The length has to
    // fit one byte, which it does up to 126 characters.
    const std::size_t length = 2 + 2 * text.size();
    image[pointerOffset] = static_cast<std::uint8_t>(offset | kPointerFlag);
    image[pointerOffset + 1] = static_cast<std::uint8_t>(length);
    image[offset] = static_cast<std::uint8_t>(length);
    image[offset + 1] = kStringDescriptorType;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Going through unsigned char keeps a byte such as 0xE9 as the unit 0x00E9 instead of a
        // sign-extended 0xFFE9. Each byte becomes one unit; UTF-8 sequences are not combined.
        PutWord(image, offset + 2 + 2 * i, static_cast<unsigned char>(text[i]));
    }
    return offset + length;
}

// Where the string pointer at `pointerOffset` points: its descriptor's
// offset and length; false when it has no flag, or an odd length or one
// under 2, or leaves `area`.
bool PointedString(const FamilyImage& image, const StringArea& area, std::size_t pointerOffset,
                   std::size_t& offset, std::size_t& length) {
    const std::uint8_t pointer = image[pointerOffset];
    // Both outputs are set even when the answer is false, so their values count only after true.
    offset = pointer & (image.size() - 1);
    length = image[pointerOffset + 1];
    // With a length of at least 2 and an end inside the area, GetString can read the header and
    // whole units without further bounds checks.
    return (pointer & kPointerFlag) != 0 && length >= 2 && length % 2 == 0 && offset >= area.first &&
           offset + length <= area.end;
}

// Reads the string descriptor that `pointerOffset` points at; false when the
// pointer or the descriptor is not a string inside `area`.
bool GetString(const FamilyImage& image, const StringArea& area, std::size_t pointerOffset,
               std::string& text) {
    std::size_t offset = 0;
    std::size_t length = 0;
    if (!PointedString(image, area, pointerOffset, offset, length)) return false;
    // The length is stored twice, beside the pointer and in the descriptor's first byte, and the
    // two must agree.
    if (image[offset] != length || image[offset + 1] != kStringDescriptorType) return false;
    text.clear();
    for (std::size_t at = offset + 2; at < offset + length; at += 2) {
        const std::uint16_t unit = GetWord(image, at);
        // A unit above 0xFF does not fit a single char, so it is replaced and the original
        // character is lost to the caller.
        text.push_back(unit <= 0xFF ? static_cast<char>(unit) : '?');
    }
    return true;
}

}  // namespace

std::vector<WordRange> ChecksummedWords(const ChipFamily& family, std::size_t imageBytes) {
    if (family.storage == Storage::External) {
        // The range includes its last word, and the image's final word is the checksum itself,
        // hence the 2: a 128-byte image has words 0 to 63 and covers 0 to 62.
        return {{0, static_cast<unsigned>(imageBytes / 2 - 2)}};
    }
    return family.checksummed;
}

std::uint16_t FamilyChecksum(const ChipFamily& family, const FamilyImage& image) {
    std::uint16_t checksum = 0xAAAA;
    for (const WordRange& range : ChecksummedWords(family, image.size())) {
        for (unsigned word = range.first; word <= range.last; ++word) {
            checksum ^= GetWord(image, 2 * std::size_t{word});
            // The shift is done in int, so the cast drops the bit that moved past bit 15 while the
            // other operand brings it back as bit 0. A first word of zero turns 0xAAAA into
            // 0x5555.
            checksum = static_cast<std::uint16_t>(checksum << 1 | checksum >> 15);
        }
    }
    return checksum;
}

DecodedImage DecodeFamilyImage(const ChipFamily& family, const FamilyImage& image) {
    DecodedImage decoded;
    // An empty image also leaves here, because all_of holds for no bytes; that keeps `size() - 2`
    // below from wrapping.
    if (std::all_of(image.begin(), image.end(), [](std::uint8_t byte) { return byte == 0xFF; }))
        return decoded;
    decoded.checksumOk = GetWord(image, image.size() - 2) == FamilyChecksum(family, image);
    EepromContents& c = decoded.contents;
    const StringArea area = StringAreaOf(family, image.size());
    // The strings come first because one bad string ends the decoding: the numeric fields and
    // flags then keep their defaults, while strings read before it stay filled in. A failed
    // checksum does not stop anything, so a Programmed image can have checksumOk false.
    if (!GetString(image, area, kManufacturerPointer, c.manufacturer) ||
        !GetString(image, area, kDescriptionPointer, c.description) ||
        !GetString(image, area, kSerialNumberPointer, c.serialNumber)) {
        decoded.state = ImageState::Unreadable;
        return decoded;
    }
    decoded.state = ImageState::Programmed;
    c.vendorId = GetWord(image, kVendorId);
    c.productId = GetWord(image, kProductId);
    c.release = GetWord(image, kRelease);
    c.selfPowered = (image[kPowerAttributes] & kSelfPoweredBit) != 0;
    c.remoteWakeup = (image[kPowerAttributes] & kRemoteWakeupBit) != 0;
    c.maxPowerMilliamps = static_cast<std::uint16_t>(image[kMaxPower] * 2);
    c.pullDownsInSuspend = (image[kDeviceOptions] & kPullDownsBit) != 0;
    c.serialNumberEnabled = (image[kDeviceOptions] & kSerialNumberBit) != 0;
    return decoded;
}

bool HoldsFamilyConfiguration(const ChipFamily& family, const FamilyImage& image) {
    const auto all = [&image](std::uint8_t value) {
        return std::all_of(image.begin(), image.end(), [value](std::uint8_t byte) { return byte == value; });
    };
    // The size test must come first: the fixed fields read below reach byte 0x13, so an image
    // needs at least 20 bytes.
    if (image.size() <= kSerialNumberPointer + 1 || all(0xFF) || all(0x00)) return false;
    if ((image[kPowerAttributes] & kBusPoweredBase) == 0) return false;
    const StringArea area = StringAreaOf(family, image.size());
    std::size_t offset = 0;
    std::size_t length = 0;
    return PointedString(image, area, kManufacturerPointer, offset, length) &&
           PointedString(image, area, kDescriptionPointer, offset, length) &&
           PointedString(image, area, kSerialNumberPointer, offset, length);
}

std::size_t StringCapacity(const ChipFamily& family, std::size_t imageBytes) {
    const StringArea area = StringAreaOf(family, imageBytes);
    const std::size_t space = area.end - area.first;
    // An area of 96 bytes holds (96 - 6) / 2 = 45 characters. One too small for three empty
    // descriptors gives 0 instead of wrapping.
    return space < kStringOverhead ? 0 : (space - kStringOverhead) / 2;
}

FT_STATUS FamilyRefusal(const ChipFamily& family, const FamilyImage& current, const EepromContents& c,
                        std::size_t manufacturerIdLength) {
    if (family.storage == Storage::External && !HoldsFamilyConfiguration(family, current))
        return FT_EEPROM_NOT_PROGRAMMED;
    return TextRefusal(family, current.size(), c, manufacturerIdLength);
}

FT_STATUS TextRefusal(const ChipFamily& family, std::size_t imageBytes, const EepromContents& c,
                      std::size_t manufacturerIdLength) {
    // The limits on single fields are tested before the space, so texts that break both get
    // FT_INVALID_PARAMETER.
    if (c.manufacturer.size() + c.description.size() > kManufacturerAndDescription ||
        c.serialNumber.size() > family.maxSerialNumber) {
        return FT_INVALID_PARAMETER;
    }
    // ProgramFamilyImage never writes the manufacturer ID, yet it uses up capacity: with room for
    // 45 characters and an ID of 2, the three strings may have 43.
    return TotalCharacters(c) + manufacturerIdLength <= StringCapacity(family, imageBytes) ? FT_OK
                                                                                           : FT_OTHER_ERROR;
}

FamilyImage ProgramFamilyImage(const ChipFamily& family, const FamilyImage& current,
                               const EepromContents& c) {
    FamilyImage image = current;
    PutWord(image, kVendorId, c.vendorId);
    PutWord(image, kProductId, c.productId);
    // Both flags are cleared before being set, so programming can also switch them off: 0xE0 with
    // neither wanted becomes 0x80. The low five bits keep the chip's values.
    image[kPowerAttributes] = static_cast<std::uint8_t>(
        (current[kPowerAttributes] & ~(kSelfPoweredBit | kRemoteWakeupBit)) | kBusPoweredBase |
        (c.selfPowered ? kSelfPoweredBit : 0) | (c.remoteWakeup ? kRemoteWakeupBit : 0));
    // An odd figure rounds down, so 91 mA is stored as 45 and reads back as 90. From 512 mA on the
    // value is capped at 0xFF, or 510 mA; without the cap 512 would be stored as 0.
    image[kMaxPower] = static_cast<std::uint8_t>(std::min(c.maxPowerMilliamps / 2, 0xFF));
    image[kDeviceOptions] = static_cast<std::uint8_t>(
        (current[kDeviceOptions] & ~(kPullDownsBit | kSerialNumberBit)) |
        (c.pullDownsInSuspend ? kPullDownsBit : 0) | (c.serialNumberEnabled ? kSerialNumberBit : 0));
    // Each PutString returns where the next descriptor starts, which keeps them contiguous. If the
    // new strings are shorter, the bytes after them keep what they held.
    std::size_t offset = StringAreaOf(family, image.size()).first;
    offset = PutString(image, offset, kManufacturerPointer, c.manufacturer);
    offset = PutString(image, offset, kDescriptionPointer, c.description);
    PutString(image, offset, kSerialNumberPointer, c.serialNumber);
    // This has to be the last write, since the checksum is taken over the image as it stands at
    // this point.
    PutWord(image, image.size() - 2, FamilyChecksum(family, image));
    return image;
}

FT_STATUS FamilyUserAreaSize(const ChipFamily& family, std::size_t imageBytes, const EepromContents& contents,
                             std::size_t manufacturerIdLength, DWORD& size) {
    // `size` is left as the caller had it on this path.
    if (family.userArea == UserAreaRule::Unpublished) return FT_NOT_SUPPORTED;
    size = UserAreaSize(contents, manufacturerIdLength);
    if (family.userArea == UserAreaRule::AfterStringsAndLargeEepromBlock && imageBytes > 128) size += 128;
    return FT_OK;
}

}  // namespace eeprom
