// Reading and programming an FT232R's user EEPROM by words, in the units
// the chip writes: a genuine FT232R writes 32 bits at a time, the even word
// of an aligned pair being staged until the odd word's write commits both,
// so only whole pairs are written and only those are read back.
#pragma once

#include <cstdint>
#include <vector>

#include "ftdi/d2xx.h"
#include "sim/eeprom_image.h"

// The words 0x00-0x3F of the user EEPROM (the 128-byte image).
constexpr unsigned kUserAreaWords = 64;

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

// Reads the whole user area into `image`.
FT_STATUS ReadUserArea(EepromWords& chip, ftdi_bench::EepromImage& image);

// The even addresses of the aligned word pairs (2n, 2n + 1) in which
// `wanted` differs from `current`, ascending, except that the pair of the
// checksum word (0x3E/0x3F) comes last: a series cut short leaves an image
// whose checksum does not match.
std::vector<unsigned> DifferingPairs(const ftdi_bench::EepromImage& current,
                                     const ftdi_bench::EepromImage& wanted);

// Writes the pairs of `wanted` that differ from `current`, each even word
// then odd word, then reads both words of each pair back; the latency timer
// is given back afterwards (FinishWrites) whatever happened.
// FT_EEPROM_WRITE_FAILED when a word read back is not the word written; a
// failed transfer gives its status at once. A chip left between the two
// images by a failure has a checksum that does not match; programming it
// again from a fresh read repairs it.
FT_STATUS WriteAndVerify(EepromWords& chip, const ftdi_bench::EepromImage& current,
                         const ftdi_bench::EepromImage& wanted);
