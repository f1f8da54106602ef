// The record "SaveInfo()" writes into a device's EEPROM.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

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

// A record with its own copies of the texts it points to, for as long as it
// lives; it stays where it is made (its pointers are into itself).
class DeviceRecord {
public:
    DeviceRecord(const DeviceSettings& settings, std::string description, std::string serialNumber)
        : description_(std::move(description)),
          serialNumber_(std::move(serialNumber)),
          data_(MakeProgrammingRecord(settings, description_.data(), serialNumber_.data())) {}
    DeviceRecord(const DeviceRecord&) = delete;
    DeviceRecord& operator=(const DeviceRecord&) = delete;

    const FT_PROGRAM_DATA& Data() const { return data_; }
    FT_PROGRAM_DATA* Data() { return &data_; }

private:
    std::string description_;
    std::string serialNumber_;
    FT_PROGRAM_DATA data_;
};

}  // namespace kalvane
