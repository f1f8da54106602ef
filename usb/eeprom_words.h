// Reading and programming an FT232R's user EEPROM one word at a time: only
// the words that differ are written, and only those are read back.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/eeprom_image.h"
#include "ftdi/d2xx.h"

// The words 0x00-0x3F of the user EEPROM (the 128-byte image).
constexpr unsigned kUserAreaWords = 64;

// Word access to a chip; each call is one control transfer except
// PrepareWrites. Failures give a D2XX status.
class EepromWords {
public:
    virtual ~EepromWords() = default;
    virtual FT_STATUS ReadWord(unsigned address, std::uint16_t& value) = 0;
    virtual FT_STATUS WriteWord(unsigned address, std::uint16_t value) = 0;
    // What the chip needs before a series of writes.
    virtual FT_STATUS PrepareWrites() = 0;
};

// Reads the whole user area into `image`.
FT_STATUS ReadUserArea(EepromWords& chip, ftdi_bench::EepromImage& image);

// The addresses of the words where `wanted` differs from `current`,
// ascending, except that the checksum word comes last: a series cut short
// leaves an image whose checksum does not match.
std::vector<unsigned> DifferingWords(const ftdi_bench::EepromImage& current,
                                     const ftdi_bench::EepromImage& wanted);

// Writes the words of `wanted` that differ from `current`, then reads each
// of them back. FT_EEPROM_WRITE_FAILED when a word read back is not the
// word written; a failed transfer gives its status at once.
FT_STATUS WriteAndVerify(EepromWords& chip, const ftdi_bench::EepromImage& current,
                         const ftdi_bench::EepromImage& wanted);
