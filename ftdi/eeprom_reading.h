// Reading an opened device: its EEPROM's record (FT_EE_Read) and its type.
#pragma once

#include <array>
#include <string>

#include "ftdi/d2xx.h"

namespace kalvane {

// One FT_EE_Read of an opened device, into text buffers the object owns. A
// USB string descriptor holds at most 126 characters, so 256 bytes take any
// text; FTDI's Linux library does not promise to take a null text pointer,
// so none is null.
class EepromReading {
public:
    // Reads the EEPROM of the device `handle` opens with a record of
    // `version`: 0 for the common fields and the four texts, 2 for the
    // option blocks up to the FT232R's as well.
    EepromReading(FT_HANDLE handle, DWORD version);
    // The record's text pointers lead into the object.
    EepromReading(const EepromReading&) = delete;
    EepromReading& operator=(const EepromReading&) = delete;

    // FT_EE_Read's status; FT_INVALID_HANDLE without a bound library.
    FT_STATUS Status() const { return status_; }
    // The record as read; meaningful when Status() is FT_OK. Its texts live
    // as long as this object.
    const FT_PROGRAM_DATA& Record() const { return record_; }
    // The serial number text (code page 1250 bytes); empty when the read
    // failed.
    std::string SerialNumber() const;

private:
    std::array<char, 256> manufacturer_{};
    std::array<char, 256> manufacturerId_{};
    std::array<char, 256> description_{};
    std::array<char, 256> serialNumber_{};
    FT_PROGRAM_DATA record_{};
    FT_STATUS status_ = FT_INVALID_HANDLE;
};

// The chip type the library reports for an opened device;
// FT_DEVICE_UNKNOWN when it reports none.
FT_DEVICE OpenedDeviceType(FT_HANDLE handle);

// The chip type of the opened device as the device-info list shows it,
// which asks the chip nothing (a stall or fault set on FT_GetDeviceInfo is
// left for the chip-ID step); OpenedDeviceType where the list does not show
// the handle (a library without the list).
FT_DEVICE ListedDeviceType(FT_HANDLE handle);

}  // namespace kalvane
