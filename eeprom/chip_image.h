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

// `current` with `contents` programmed by the family's codec, of the same
// size; every byte the codec does not own keeps its value, the user area
// after the strings among them. The texts must fit (ChipRefusal).
FamilyImage ProgramChipImage(const ChipFamily& family, const FamilyImage& current,
                             const EepromContents& contents);

// Why FT_EE_Program must not touch a chip of `family` holding `current`
// for `contents`; FT_OK when it may go ahead. The FT232R layout is written
// whole from the record, so only its texts can be refused (TextRefusal);
// the shared layout keeps the chip's own bytes, so an external EEPROM
// without a valid image is refused too (FamilyRefusal).
FT_STATUS ChipRefusal(const ChipFamily& family, const FamilyImage& current, const EepromContents& contents,
                      std::size_t manufacturerIdLength);

}  // namespace eeprom
