// A chip's configuration image through the codec its family's row names
// (ImageLayout): the FT232R layout (eeprom_image.h) or the fields every
// family shares (family_image.h). The libraries over libftdi1 and the bench
// read and program every family through these, so that a family is a row of
// the table and never a branch of theirs. Pure functions.
#pragma once

#include <cstddef>

#include "chip_family.h"
#include "eeprom_image.h"
#include "family_image.h"
#include "ftdi/d2xx.h"

namespace eeprom {

// What `image` says, by the family's codec. An image of the FT232R layout
// is read in its first 128 bytes (0xFF where it is shorter).
DecodedImage DecodeChipImage(const ChipFamily& family, const FamilyImage& image);

// Why FT_EE_Read and FT_EE_UASize read no configuration from `image`, as
// `decoded` (DecodeChipImage) says it; FT_OK when they read one:
//   FT_EEPROM_NOT_PROGRAMMED  it holds none: blank, or none fitted, or in the
//                             shared layout erased or without the layout's
//                             fixed fields (HoldsFamilyConfiguration)
//   FT_EEPROM_READ_FAILED     it holds one whose strings cannot be read or
//                             whose checksum fails: a programming cut short.
//                             The chip ignores it and runs on its defaults;
//                             FT_EE_Program repairs it.
// So FT_EEPROM_NOT_PROGRAMMED from FT_EE_Read on a family with an external
// EEPROM tells a caller that FT_EE_Program would refuse the chip.
FT_STATUS ReadRefusal(const ChipFamily& family, const FamilyImage& image, const DecodedImage& decoded);

// `current` with `contents` programmed by the family's codec, of the same
// size; every byte the codec does not own keeps its value, the user area
// after the strings among them. The texts must fit (ChipRefusal).
FamilyImage ProgramChipImage(const ChipFamily& family, const FamilyImage& current,
                             const EepromContents& contents);

// Why FT_EE_Program must not touch a chip of `family` holding `current`
// for `contents`; FT_OK when it may go ahead. The FT232R layout is written
// whole from the record, so only its texts can be refused (TextRefusal);
// the shared layout keeps the chip's own bytes, so an external EEPROM that
// holds no configuration is refused too (FamilyRefusal).
FT_STATUS ChipRefusal(const ChipFamily& family, const FamilyImage& current, const EepromContents& contents,
                      std::size_t manufacturerIdLength);

}  // namespace eeprom
