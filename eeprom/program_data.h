// Between the vendor library's programming record (FT_PROGRAM_DATA) and
// the contents of a chip's EEPROM image.
//
// Which fields count depends on the chip: all chips take the identity
// (IDs, texts, power); the FT232B takes PullDownEnable, SerNumEnable,
// USBVersionEnable and USBVersion; the FT2232C their "5" twins, which need
// Version 1 or later; the FT232R takes USBVersionEnable and USBVersion and,
// from Version 2 on, its own block (UseExtOsc, HighDriveIOs,
// PullDownEnableR, SerNumEnableR, the Invert fields, Cbus0-Cbus4). The
// FT232R's endpoint size is always 64, whatever EndPointSize says. Fields of
// a block newer than the record's Version are not taken: the image gets 0
// for them. PnP, Rev4, Rev5, the Iso fields, the FT2232C interface fields,
// RIsD2XX and the blocks of later chips have no place in the image. The
// FT2232H, FT4232H, FT232H and FT-X take the identity and PullDownEnable and
// SerNumEnable alone: their own bytes (CBUS, drive strength, channel modes)
// stay as the chip holds them, since the CBUS codes of one family mean
// something else on another.
#pragma once

#include <ctime>
#include <string>

#include "chip_type.h"
#include "eeprom_image.h"
#include "ftdi/d2xx.h"

namespace eeprom {

// Sizes of the caller's text buffers that FT_EE_Read may fill, as the
// vendor's programmer's guide has the caller provide them (NUL included).
constexpr std::size_t kManufacturerBufferSize = 32;
constexpr std::size_t kManufacturerIdBufferSize = 16;
constexpr std::size_t kDescriptionBufferSize = 64;
constexpr std::size_t kSerialNumberBufferSize = 16;

// The most characters Manufacturer and Description may have together.
constexpr std::size_t kManufacturerAndDescription = 40;

// The contents that programming `data` gives a chip of `type`. A null text
// pointer counts as the empty text; the release is the chip's own.
EepromContents ContentsFromProgramData(ChipType type, const FT_PROGRAM_DATA& data);

// Writes `contents` into `data` as reading the EEPROM does: the fields the
// chip's image holds, within the blocks that data.Version declares; flags
// as 1 or 0. Texts go to the non-null text pointers, cut to fit the buffer
// sizes above; ManufacturerId gets the empty text, as the image holds no
// manufacturer ID. Every other field keeps the caller's value.
void FillProgramData(ChipType type, const EepromContents& contents, FT_PROGRAM_DATA& data);

// The contents FT_EE_Program writes for `data` on a chip of `type`: those of
// ContentsFromProgramData, with the serial number that
// GeneratedSerialNumber makes from the manufacturer ID and `now` when the
// record's is null or empty, as FTDI's library does.
EepromContents ContentsToProgram(ChipType type, const FT_PROGRAM_DATA& data, std::time_t now);

// The length of the record's manufacturer ID; 0 for a null one.
std::size_t ManufacturerIdLength(const FT_PROGRAM_DATA& data);

// The serial number FTDI's library makes up when FT_EE_Program gets a null
// or empty one: the manufacturer ID followed by six characters (0-9, A-Z)
// from `time`, the last six base-36 digits of its seconds since 1970.
std::string GeneratedSerialNumber(const std::string& manufacturerId, std::time_t time);

}  // namespace eeprom
