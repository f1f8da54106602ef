// The location ID of a USB device, derived from its bus and port path the
// same way in the D2XX library and the chip-ID library, so that the chip-ID
// routine finds the device the D2XX library opened.
//
// The bus number is followed by one hexadecimal digit per port on the path
// from the root hub: bus 3, port 2 gives 0x32; bus 1, hub port 4, port 3
// gives 0x143. Ports above 15 keep their low digit.
#pragma once

#include <cstdint>

#include "ftdi/d2xx.h"

struct libusb_device;

DWORD LocationFromPortPath(std::uint8_t bus, const std::uint8_t* ports, int portCount);

// The location of `device`; the bus number alone when libusb cannot tell
// the port path.
DWORD LocationOf(libusb_device* device);
