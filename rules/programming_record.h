// The record "SaveInfo()" writes into a device's EEPROM.
#pragma once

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

}  // namespace kalvane
