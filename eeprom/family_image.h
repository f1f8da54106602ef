// The configuration image of a chip of any family, in the fields every
// family shares, as the family table lays them out. Pure functions.
//
// Shared by every family (byte offsets; words little-endian):
//   0x02-0x05 vendor and product ID, 0x06-0x07 release (bcdDevice)
//   0x08      0x80 | 0x40 self-powered | 0x20 remote wake-up
//   0x09      maximum bus power in 2 mA units
//   0x0A      bit 2 pull-downs in suspend, bit 3 use the serial number
//   0x0E-0x13 (pointer, length in bytes) of the manufacturer, product and
//             serial-number string descriptors; the pointer is the
//             descriptor's offset with 0x80 set, the offset being the pointer
//             masked by the image's size minus one
//   strings   from the family's first string pointer, the three descriptors
//             in that order (length, 0x03, UTF-16LE); the bytes after them
//             are the user area
//   checksum  the image's last word: start at 0xAAAA; for each checksummed
//             word w, c ^= w, then rotate c left by one bit
// Every other byte is the family's own (CBUS, drive strength, channel modes,
// the EEPROM type) and is never changed here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "chip_family.h"
#include "eeprom_image.h"
#include "ftdi/d2xx.h"

namespace eeprom {

// An image as read from a chip: the family's words, or 128 words for a
// 93C56 or 93C66 beside a chip whose row gives 64 (FTDI's chips use no more
// of a 93C66).
using FamilyImage = std::vector<std::uint8_t>;

// The words of `family` that the checksum covers in an image of
// `imageBytes`: the row's ranges, or every word before the last for an
// external EEPROM.
std::vector<WordRange> ChecksummedWords(const ChipFamily& family, std::size_t imageBytes);

// The checksum that belongs in the image's last word.
std::uint16_t FamilyChecksum(const ChipFamily& family, const FamilyImage& image);

// The fields every family shares, as `image` holds them (the contents' other
// fields stay at their defaults); Blank when every byte is 0xFF, Unreadable
// when a string pointer or descriptor does not describe a string inside the
// family's string area.
DecodedImage DecodeFamilyImage(const ChipFamily& family, const FamilyImage& image);

// Whether `image` holds a configuration in the family's layout, perhaps
// one whose programming was cut short: neither every byte 0xFF (a blank
// EEPROM, or none fitted) nor every byte 0 (an erased one), and the fields
// the layout fixes in place: the attributes byte 0x08 with bit 7 (0x80,
// which every configuration has), and each of the three string pointers
// with its flag and an even length of 2 or more inside the family's string
// area. A programming writes the pointer words whole, before the strings
// and the checksum, so an image it left cut short still has them; only its
// checksum (or a string's descriptor) is wrong.
bool HoldsFamilyConfiguration(const ChipFamily& family, const FamilyImage& image);

// How many characters the three strings and the manufacturer ID may have
// together in an image of `imageBytes` of the family.
std::size_t StringCapacity(const ChipFamily& family, std::size_t imageBytes);

// Why FT_EE_Program refuses the texts of `contents` with a manufacturer ID
// of `manufacturerIdLength` characters on a chip of `family` whose image
// has `imageBytes`; FT_OK when it takes them:
//   FT_INVALID_PARAMETER  Manufacturer and Description over 40 characters
//                         together, or a serial number longer than the
//                         family takes (the limits FTDI's programmer's guide
//                         puts on the record)
//   FT_OTHER_ERROR        the texts do not fit (StringCapacity)
FT_STATUS TextRefusal(const ChipFamily& family, std::size_t imageBytes, const EepromContents& contents,
                      std::size_t manufacturerIdLength);

// Why a programming of `contents` with a manufacturer ID of
// `manufacturerIdLength` characters must not touch a chip holding `current`;
// FT_OK when it may go ahead:
//   FT_EEPROM_NOT_PROGRAMMED  an external EEPROM that holds no
//                             configuration (HoldsFamilyConfiguration):
//                             there are no bytes of the chip's own to keep
//   otherwise                 TextRefusal's status
// An image whose checksum fails or whose strings cannot be read but that
// holds a configuration (a programming of ours cut short) is programmed
// over: that repairs it.
FT_STATUS FamilyRefusal(const ChipFamily& family, const FamilyImage& current, const EepromContents& contents,
                        std::size_t manufacturerIdLength);

// `current` with the shared fields of `contents` (IDs, power, pull-downs,
// serial-number flag), the strings and the checksum written; the release
// and every byte of the family's own keep their values, and so does the user
// area after the strings. The texts must fit (FamilyRefusal).
FamilyImage ProgramFamilyImage(const ChipFamily& family, const FamilyImage& current,
                               const EepromContents& contents);

// FTDI's FT_EE_UASize for the family: AN_121's figure (UserAreaSize), plus
// 128 bytes for a 93C56 or 93C66 where the family's rule adds that block;
// FT_NOT_SUPPORTED where no public source gives FTDI's figure.
FT_STATUS FamilyUserAreaSize(const ChipFamily& family, std::size_t imageBytes, const EepromContents& contents,
                             std::size_t manufacturerIdLength, DWORD& size);

}  // namespace eeprom
