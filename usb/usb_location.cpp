#include "usb_location.h"

#include <libusb.h>

namespace {

constexpr int kHubPortDigits = 4;
constexpr unsigned kLargestHubPort = 0x0F;

}  // namespace

DWORD LocationFromPortPath(std::uint8_t bus, const std::uint8_t* ports, int portCount) {
    if (bus == 0 || portCount < 1 || portCount > 1 + kHubPortDigits || ports[0] == 0) return kNoLocation;
    DWORD hubPorts = 0;
    for (int i = 1; i < portCount; ++i) {
        if (ports[i] == 0 || ports[i] > kLargestHubPort) return kNoLocation;
        hubPorts = hubPorts << 4 | ports[i];
    }
    return static_cast<DWORD>(bus) << 24 | static_cast<DWORD>(ports[0]) << 16 | hubPorts;
}

DWORD LocationOf(libusb_device* device) {
    // USB allows at most 7 tiers below the root hub.
    std::uint8_t ports[7];
    const int count = libusb_get_port_numbers(device, ports, sizeof ports);
    return LocationFromPortPath(libusb_get_bus_number(device), ports, count);
}

DWORD ChannelLocation(DWORD chipLocation, unsigned channel) {
    constexpr DWORD kHubPorts = 0xFFFF;
    constexpr DWORD kTopHubDigit = 0xF000;
    if (chipLocation == kNoLocation || (chipLocation & kTopHubDigit) != 0 || channel >= kLargestHubPort) {
        return kNoLocation;
    }
    return (chipLocation & ~kHubPorts) | ((chipLocation & kHubPorts) << 4) | (channel + 1);
}
