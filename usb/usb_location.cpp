#include "usb_location.h"

#include <libusb.h>

DWORD LocationFromPortPath(std::uint8_t bus, const std::uint8_t* ports, int portCount) {
    DWORD location = bus;
    for (int i = 0; i < portCount; ++i) location = location << 4 | (ports[i] & 0x0Fu);
    return location;
}

DWORD LocationOf(libusb_device* device) {
    // USB allows at most 7 tiers below the root hub.
    std::uint8_t ports[7];
    const int count = libusb_get_port_numbers(device, ports, sizeof ports);
    return LocationFromPortPath(libusb_get_bus_number(device), ports, count > 0 ? count : 0);
}
