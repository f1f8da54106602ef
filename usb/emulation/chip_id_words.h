// The FT232R's factory chip ID and the two factory EEPROM words (0x43 and
// 0x44) it is computed from, as libftdi1's ftdi_read_chipid computes it:
// each word byte-swapped, joined (word 0x43 high), the bits of each byte
// permuted, and the result XORed with 0xA5F0F7D1. Pure functions.
#pragma once

#include <cstdint>
#include <utility>

std::uint32_t ChipIdFromWords(std::uint16_t word43, std::uint16_t word44);

// The words (0x43, 0x44) that give `chipId`.
std::pair<std::uint16_t, std::uint16_t> WordsForChipId(std::uint32_t chipId);
