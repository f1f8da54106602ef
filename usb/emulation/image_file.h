// The emulated chip's EEPROM image file, which the emulator reads and
// writes on every access and its users set up and inspect: an FT232R's
// 128-byte user area in the bench's layout, or another family's memory.
#pragma once

#include <string>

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
