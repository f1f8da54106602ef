// The FTDI chip families as one table: what the codec, the libraries over
// libftdi1, the bench and the emulator need to know of a family's EEPROM.
// A family is a row here, never a branch in the code that reads it.
//
// Sources: libftdi1 1.5's EEPROM layout (src/ftdi.c, doc/EEPROM-structure),
// FTDI's AN_121 (the user area) and AN_201 (the FT-X MTP memory), the D2XX
// Programmer's Guide and the chips' data sheets. Addresses are in 16-bit
// words, as the chips' EEPROM requests address them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ftdi/d2xx.h"

namespace eeprom {

// Where a family keeps its configuration.
enum class Storage {
    Internal,  // on the chip, always present (FT232R)
    Mtp,       // on the chip, multi-time programmable (FT-X)
    External,  // a 93C46, 93C56 or 93C66 beside the chip, or none fitted
};

// How a family commits a word written with the write request (0x91).
enum class WriteRule {
    Words,  // each word on its own
    // Aligned pairs: an even word is staged until the odd word after it
    // commits both (the genuine FT232R).
    Pairs,
};

// Which codec lays out a family's image.
enum class ImageLayout {
    // The FT232R's 128-byte image (eeprom_image.h), every configuration byte
    // from the record; the bench's FT232B and FT2232C models use it too.
    Ft232r,
    // The fields every family shares (family_image.h); the family's own bytes
    // are kept as read.
    Shared,
};

// How FTDI's FT_EE_UASize counts the user area of a family.
enum class UserAreaRule {
    // AN_121: 2 x (48 - (Manufacturer + ManufacturerId + Description +
    // SerialNumber)), the lengths in characters.
    AfterStrings,
    // As AfterStrings, plus the fixed 128-byte block that AN_121 gives a
    // 93C56 or 93C66 on this family.
    AfterStringsAndLargeEepromBlock,
    // No public source gives FTDI's figure: FT_EE_UASize answers
    // FT_NOT_SUPPORTED rather than a guess.
    Unpublished,
};

// Inclusive word range.
struct WordRange {
    unsigned first;
    unsigned last;
};

struct ChipFamily {
    FT_DEVICE type;           // as FT_GetDeviceInfo reports it
    const char* name;         // "FT232R", "FT-X", ...
    std::uint16_t release;    // bcdDevice, by which libftdi1 tells the family
    std::uint16_t productId;  // FTDI's own product ID for the family
    unsigned channels;        // 1, 2 or 4: the ports FTDI's library lists
    Storage storage;
    ImageLayout layout;
    // Words of the configuration image the codec reads and writes: the whole
    // user EEPROM of an internal or MTP memory, 64 (93C46) for an external
    // EEPROM, whose real size is found on the chip.
    unsigned words;
    // The pointer byte of the first string descriptor as libftdi1 and FTDI's
    // tools write it (offset | 0x80); the offset is this value masked by the
    // image size in bytes minus one, so a 93C46 wraps it below 0x80.
    std::uint8_t firstStringPointer;
    // The last word the strings may use, for an image of `words` words.
    unsigned lastStringWord;
    // The checksum word is the image's last word; it covers these ranges
    // (for an external EEPROM, every word before it, whatever its size).
    std::vector<WordRange> checksummed;
    // Words the chip refuses to write (the FT-X factory block).
    std::vector<WordRange> readOnly;
    // Byte offset of the EEPROM-type byte (0x46, 0x56 or 0x66); 0 for none.
    std::size_t eepromTypeByte;
    WriteRule writeRule;
    UserAreaRule userArea;
    // The longest serial number FTDI's FT_EE_Program takes for the family.
    std::size_t maxSerialNumber;
    // False for the families that only the bench models.
    bool realChipsProgrammed;
};

// Every family, in the order of their FT_DEVICE values.
const std::vector<ChipFamily>& ChipFamilies();

// The row of `type`; null for a type no row describes.
const ChipFamily* FamilyOfType(FT_DEVICE type);

// The row of a family by its bcdDevice; null for an unknown release.
const ChipFamily* FamilyOfRelease(std::uint16_t release);

}  // namespace eeprom
