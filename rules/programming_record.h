// The record "SaveInfo()" writes into a device's EEPROM, and the one
// "ReadInfo()" reads it with.
#pragma once

#include <array>
#include <cstdint>

#include "ftdi/d2xx.h"

namespace kalvane {

// What the settings decide about the programmed device.
struct DeviceSettings {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t maxPower = 0;  // milliamperes
    bool noPnp = false;
    bool selfPowered = false;
    bool pullDowns = false;
    bool noRemoteWakeup = false;
    bool noSerialNumber = false;
};

// A Version 2 record (up to the FT232R block) with every field set: the
// fixed manufacturer "VORT" and manufacturer ID "J2", the settings, and the
// given description and serial texts (never null; the caller keeps them
// alive while the record is used). Byte-wide flags are 0xFF or 0, word-wide
// flags 1 or 0; every field of the newer blocks is 0.
FT_PROGRAM_DATA MakeProgrammingRecord(const DeviceSettings& settings, char* description, char* serialNumber);

// Zeroed buffers for the four texts FT_EE_Read writes. A USB string
// descriptor holds at most 126 characters, so 256 bytes take any text.
struct ReadBuffers {
    std::array<char, 256> manufacturer{};
    std::array<char, 256> manufacturerId{};
    std::array<char, 256> description{};
    std::array<char, 256> serialNumber{};
};

// A Version 0 record for FT_EE_Read: the signatures and the four text
// pointers into `buffers` (which the caller keeps alive while the record is
// used); every other field 0. FTDI's Linux library does not promise to take
// a null text pointer, so none is null.
FT_PROGRAM_DATA MakeReadRecord(ReadBuffers& buffers);

}  // namespace kalvane
