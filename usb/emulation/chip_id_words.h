// The two factory EEPROM words of an FT232R (0x43 and 0x44) that carry a
// given chip ID, where libftdi1's ftdi_read_chipid computes the chip ID as:
// each word byte-swapped, joined (word 0x43 high), the bits of each byte
// permuted, and the result XORed with 0xA5F0F7D1. A pure function.
#pragma once

#include <cstdint>
#include <utility>

// The words (0x43, 0x44) that give `chipId`.
std::pair<std::uint16_t, std::uint16_t> WordsForChipId(std::uint32_t chipId);
