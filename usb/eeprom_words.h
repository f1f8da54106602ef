// Reading and programming a chip's configuration EEPROM by words, in the
// units its family writes (eeprom::WriteRule): a genuine FT232R writes 32
// bits at a time, the even word of an aligned pair being staged until the odd
// word's write commits both, so only whole pairs are written and read back
// there; the other families take single words.
#pragma once

#include <cstdint>
#include <vector>

#include "eeprom/chip_family.h"
#include "eeprom/family_image.h"
#include "ftdi/d2xx.h"

// Word access to a chip; each call is one control transfer except
// PrepareWrites and FinishWrites. Failures give a D2XX status.
class EepromWords {
public:
    virtual ~EepromWords() = default;
    virtual FT_STATUS ReadWord(unsigned address, std::uint16_t& value) = 0;
    virtual FT_STATUS WriteWord(unsigned address, std::uint16_t value) = 0;
    // What the chip needs before a series of writes.
    virtual FT_STATUS PrepareWrites() = 0;
    // Gives back what PrepareWrites changed (the latency timer); called after
    // every series that PrepareWrites began, whether or not it succeeded.
    virtual FT_STATUS FinishWrites() = 0;
};

// Reads the configuration image of a chip of `family` into `image`: the
// row's words, or for an external EEPROM the 128 words of a 93C56 or 93C66,
// or 64 where the second 64 repeat the first (a 93C46, whose addresses wrap
// around, as libftdi1 tells the sizes apart).
FT_STATUS ReadChipImage(EepromWords& chip, const eeprom::ChipFamily& family, eeprom::FamilyImage& image);

// The first addresses of the write units (aligned pairs, or single words)
// in which `wanted` differs from `current`, ascending, except that the unit
// of the checksum word comes last: a series cut short leaves an image whose
// checksum does not match. Words the family holds read-only never differ in
// an image the codec made, and are never listed.
std::vector<unsigned> DifferingUnits(const eeprom::ChipFamily& family, const eeprom::FamilyImage& current,
                                     const eeprom::FamilyImage& wanted);

// Writes the units of `wanted` that differ from `current`, each in
// ascending address order, then reads every word written back; the latency
// timer is given back afterwards (FinishWrites) whatever happened.
// FT_EEPROM_WRITE_FAILED when a word read back is not the word written; a
// failed transfer gives its status at once. A chip left between the two
// images by a failure has a checksum that does not match; programming it
// again from a fresh read repairs it.
FT_STATUS WriteAndVerify(EepromWords& chip, const eeprom::ChipFamily& family,
                         const eeprom::FamilyImage& current, const eeprom::FamilyImage& wanted);

// Whether an external EEPROM that reads all ones is fitted at all: a word
// written to the last address of `image` (as read) must read back. The word
// is set back to 0xFFFF afterwards, so a blank EEPROM stays blank.
FT_STATUS ProbeEepromFitted(EepromWords& chip, const eeprom::FamilyImage& image, bool& fitted);
