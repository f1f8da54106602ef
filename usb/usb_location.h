// The location ID of a USB device, derived from its bus and port path the
// same way in the D2XX library and the chip-ID library, so that the chip-ID
// routine finds the device the D2XX library opened. Distinct paths always
// give distinct IDs; a path that 32 bits cannot hold gives kNoLocation.
//
// Layout, in hexadecimal 0xBBRRHHHH:
//   BB    bits 31-24  the bus number (1-255)
//   RR    bits 23-16  the port of the root hub (1-255)
//   HHHH  bits 15-0   the ports below it, one hexadecimal digit each (1-15),
//                     the last port in the lowest digit; the digits above the
//                     path are 0
// So bus 3, port 2 gives 0x03020000; bus 1, root port 4, hub port 3 gives
// 0x01040003; bus 1, root port 4, then hub ports 3 and 12 give 0x0104003C.
// A port number is never 0, so the count of leading zero digits tells the
// depth and no two paths meet. A path that holds more than four hubs' ports
// below the root port, or a hub port above 15 (the kernel allows 31), has no
// location ID; nor has a device whose path libusb cannot tell.
#pragma once

#include <cstdint>

#include "ftdi/d2xx.h"

struct libusb_device;

// The location of a device that has none: listed, but never found by it.
constexpr DWORD kNoLocation = 0;

// The location of the path `ports` (`portCount` ports from the root hub's
// down) on bus `bus`; kNoLocation when the layout above cannot hold it.
DWORD LocationFromPortPath(std::uint8_t bus, const std::uint8_t* ports, int portCount);

// The location of `device`.
DWORD LocationOf(libusb_device* device);

// The location of channel `channel` (0 for A) of a multi-port chip at
// `chipLocation`: the channel's number (1 for A) as one more port digit
// below the chip's path, as FTDI's library gives each channel a location of
// its own that differs in the last digit. kNoLocation when the chip has
// none or its path leaves no digit free.
DWORD ChannelLocation(DWORD chipLocation, unsigned channel);
