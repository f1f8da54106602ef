// The one chip-ID library file this build accepts, named by its size in
// bytes and its MD5 digest. The build generates the definitions
// (ftdi/chip_id_file.cmake); every program links exactly one set of them,
// the product's through kalvane_ftdi unless a test program links its own.
#pragma once

#include <cstdint>

namespace kalvane {

extern const std::uint32_t ChipIdFileSize;
extern const std::uint8_t ChipIdFileDigest[16];
// True when the accepted file is the simulated bench's: a test build.
extern const bool ChipIdFileIsBenchLibrary;

}  // namespace kalvane
