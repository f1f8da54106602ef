// Which devices FTDI's Linux and macOS D2XX libraries list and open: only
// those that identify with FTDI's vendor ID 0x0403 and one of its standard
// product IDs, or with the one further pair that the program has added with
// FT_SetVIDPID. FTDI's Windows library lists every device.
#pragma once

#include <optional>

#include "ftdi/d2xx.h"

namespace ftdi_bench {

// A USB ID as the device-info list gives it: vendor << 16 | product.
constexpr DWORD UsbId(DWORD vendorId, DWORD productId) {
    return (vendorId & 0xFFFF) << 16 | (productId & 0xFFFF);
}

// True for 0403:6001, 0403:6010, 0403:6011, 0403:6014 and 0403:6015.
bool IsStandardFtdiId(DWORD usbId);

// True when a device with `usbId` is listed while `added` is the pair
// FT_SetVIDPID added (nullopt: none).
bool IsListed(DWORD usbId, const std::optional<DWORD>& added);

// The bench's switch: the environment variable FTDI_BENCH_ANY_VID_PID set to
// anything but the empty text or "0" makes the library list every device,
// as FTDI's Windows library does.
bool ListsEveryUsbId();

}  // namespace ftdi_bench
