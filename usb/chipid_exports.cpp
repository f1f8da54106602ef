// The chip-ID library over libftdi1: the FT232R devices among the FTDI
// devices with FTDI's own IDs, in libusb's order, with the same location IDs
// as the D2XX library gives and the factory chip ID that libftdi1's
// ftdi_read_chipid computes.
//
// Statuses: 0 success; FT_INVALID_PARAMETER for a null result pointer;
// FT_DEVICE_NOT_FOUND for an index past the last FT232R; FT_IO_ERROR when
// libusb fails; FT_DEVICE_NOT_OPENED from FTID_GetDeviceChipID when the
// device cannot be opened (for one, while the D2XX library has it open) or
// the chip ID cannot be read. A device without a location ID (location 0,
// usb_location.h) cannot be told from another by its location, so
// FTID_GetDeviceChipID gives it no chip ID: FT_DEVICE_NOT_FOUND with the
// chip ID 0.
#include <memory>
#include <type_traits>
#include <vector>

#include "export.h"
#include "ftdi/d2xx.h"
#include "ftdi_chip.h"
#include "ftdi_device_list.h"
#include "usb_location.h"

namespace {

// The locations of the FT232R devices on the bus now.
FTID_STATUS Ft232rLocations(std::vector<DWORD>& locations) {
    const UsbContext context;
    if (context.Get() == nullptr) return FT_IO_ERROR;
    const FtdiDeviceList list(context.Get(), DefaultFtdiIds());
    for (const ListedDevice& device : list.Devices()) {
        if (device.type == FT_DEVICE_232R) locations.push_back(device.location);
    }
    return FT_OK;
}

FTID_STATUS LocationAt(DWORD index, DWORD& location) {
    std::vector<DWORD> locations;
    if (const FTID_STATUS status = Ft232rLocations(locations); status != FT_OK) return status;
    if (index >= locations.size()) return FT_DEVICE_NOT_FOUND;
    location = locations[index];
    return FT_OK;
}

}  // namespace

KALVANE_USB_EXPORT FTID_STATUS WINAPI FTID_GetNumDevices(DWORD* count) {
    if (count == nullptr) return FT_INVALID_PARAMETER;
    std::vector<DWORD> locations;
    if (const FTID_STATUS status = Ft232rLocations(locations); status != FT_OK) return status;
    *count = static_cast<DWORD>(locations.size());
    return FT_OK;
}

KALVANE_USB_EXPORT FTID_STATUS WINAPI FTID_GetDeviceLocationID(DWORD index, DWORD* location) {
    if (location == nullptr) return FT_INVALID_PARAMETER;
    return LocationAt(index, *location);
}

KALVANE_USB_EXPORT FTID_STATUS WINAPI FTID_GetDeviceChipID(DWORD index, DWORD* chipId) {
    if (chipId == nullptr) return FT_INVALID_PARAMETER;
    DWORD location = 0;
    if (const FTID_STATUS status = LocationAt(index, location); status != FT_OK) return status;
    if (location == kNoLocation) {
        *chipId = 0;
        return FT_DEVICE_NOT_FOUND;
    }
    std::unique_ptr<FtdiChip> chip;
    const FT_STATUS opened = FtdiChip::Open(
        DefaultFtdiIds(),
        [&](const ListedDevice& device, std::size_t) { return device.location == location; }, chip);
    if (opened != FT_OK) return opened;
    return chip->ReadChipId(*chipId) ? FT_OK : FT_DEVICE_NOT_OPENED;
}

#define KALVANE_USB_CHECK_SIGNATURE(name, result, params) \
    static_assert(std::is_same_v<decltype(&::name), PFN_##name>, #name " has the wrong signature");
KALVANE_FTID_ENTRY_POINTS(KALVANE_USB_CHECK_SIGNATURE)
#undef KALVANE_USB_CHECK_SIGNATURE
