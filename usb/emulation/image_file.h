// The emulated chip's EEPROM image file, which the emulator reads and
// writes on every access and its users set up and inspect: an FT232R's
// 128-byte user area in the bench's layout, or another family's memory.
#pragma once

#include <string>

#include "eeprom/chip_family.h"
#include "eeprom/eeprom_image.h"
#include "eeprom/family_image.h"

// The image in `file`; throws std::runtime_error when it cannot be read whole.
eeprom::EepromImage ReadImageFile(const std::string& file);

// Every byte of `file`; throws std::runtime_error when it cannot be read.
eeprom::FamilyImage ReadImageBytes(const std::string& file);

// Replaces `file` with `image`; throws std::runtime_error when it cannot be
// written.
void WriteImageFile(const std::string& file, const eeprom::EepromImage& image);
void WriteImageBytes(const std::string& file, const eeprom::FamilyImage& image);

// Replaces `file` with an FT232R's image as the factory ships it, with the
// serial number "FT000001".
void WriteFactoryImageFile(const std::string& file);

// Replaces `file` with the memory of `eepromWords` words of a chip of
// `family` as a board maker might have programmed it: 0403 with FTDI's
// product ID, "FTDI", the family's name, serial number "FT000001" (enabled),
// every byte the codec does not write 0xFF.
void WriteBoardMakerImageFile(const std::string& file, const eeprom::ChipFamily& family,
                              unsigned eepromWords);
