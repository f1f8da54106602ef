#include "chip_family.h"

namespace eeprom {

const std::vector<ChipFamily>& ChipFamilies() {
    // The FT232B and FT2232C rows describe the bench's models of them, which
    // use the FT232R's layout; no real chip of theirs is programmed.
    static const std::vector<ChipFamily> families = {
        {FT_DEVICE_BM,
         "FT232B",
         0x0400,
         0x6001,
         1,
         Storage::External,
         ImageLayout::Ft232r,
         64,
         0x98,
         0x3E,
         {{0x00, 0x3E}},
         {},
         0,
         WriteRule::Words,
         UserAreaRule::AfterStrings,
         15,
         false},
        {FT_DEVICE_2232C,
         "FT2232C",
         0x0500,
         0x6010,
         2,
         Storage::External,
         ImageLayout::Ft232r,
         64,
         0x98,
         0x3E,
         {{0x00, 0x3E}},
         {},
         0,
         WriteRule::Words,
         UserAreaRule::AfterStrings,
         14,
         false},
        {FT_DEVICE_232R,
         "FT232R",
         0x0600,
         0x6001,
         1,
         Storage::Internal,
         ImageLayout::Ft232r,
         64,
         0x98,
         0x3E,
         {{0x00, 0x3E}},
         {},
         0,
         WriteRule::Pairs,
         UserAreaRule::AfterStrings,
         15,
         true},
        // A 93C46 holds the strings from 0x1A; a 93C56 or 93C66 from 0x9A.
        {FT_DEVICE_2232H,
         "FT2232H",
         0x0700,
         0x6010,
         2,
         Storage::External,
         ImageLayout::Shared,
         64,
         0x9A,
         0x3E,
         {{0x00, 0x3E}},
         {},
         0x18,
         WriteRule::Words,
         UserAreaRule::AfterStringsAndLargeEepromBlock,
         14,
         true},
        {FT_DEVICE_4232H,
         "FT4232H",
         0x0800,
         0x6011,
         4,
         Storage::External,
         ImageLayout::Shared,
         64,
         0x9A,
         0x3E,
         {{0x00, 0x3E}},
         {},
         0x18,
         WriteRule::Words,
         UserAreaRule::AfterStringsAndLargeEepromBlock,
         14,
         true},
        // Its strings start at 0xA0: it needs a 93C56 or larger.
        {FT_DEVICE_232H,
         "FT232H",
         0x0900,
         0x6014,
         1,
         Storage::External,
         ImageLayout::Shared,
         128,
         0xA0,
         0x7E,
         {{0x00, 0x7E}},
         {},
         0x1E,
         WriteRule::Words,
         UserAreaRule::Unpublished,
         15,
         true},
        // AN_201: strings in words 0x50-0x7D, the checksum in word 0x7F over
        // 0x00-0x11 and 0x40-0x7E; 0x40-0x4F is the factory block; 0x12-0x3F
        // and 0x80 on are user memory outside the checksum.
        {FT_DEVICE_X_SERIES,
         "FT-X",
         0x1000,
         0x6015,
         1,
         Storage::Mtp,
         ImageLayout::Shared,
         128,
         0xA0,
         0x7D,
         {{0x00, 0x11}, {0x40, 0x7E}},
         {{0x40, 0x4F}},
         0,
         WriteRule::Words,
         UserAreaRule::Unpublished,
         15,
         true},
    };
    return families;
}

const ChipFamily* FamilyOfType(FT_DEVICE type) {
    for (const ChipFamily& family : ChipFamilies()) {
        if (family.type == type) return &family;
    }
    return nullptr;
}

const ChipFamily* FamilyOfRelease(std::uint16_t release) {
    for (const ChipFamily& family : ChipFamilies()) {
        if (family.release == release) return &family;
    }
    return nullptr;
}

}  // namespace eeprom
