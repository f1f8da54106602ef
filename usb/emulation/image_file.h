// The emulated chip's EEPROM image file: the 128-byte user area in the
// bench's layout, which the emulator reads and writes on every access and
// its users set up and inspect.
#pragma once

#include <string>

#include "sim/eeprom_image.h"

// The image in `file`; throws std::runtime_error when it cannot be read whole.
ftdi_bench::EepromImage ReadImageFile(const std::string& file);

// Replaces `file` with `image`; throws std::runtime_error when it cannot be
// written.
void WriteImageFile(const std::string& file, const ftdi_bench::EepromImage& image);

// Replaces `file` with an FT232R's image as the factory ships it, with the
// serial number "FT000001".
void WriteFactoryImageFile(const std::string& file);
