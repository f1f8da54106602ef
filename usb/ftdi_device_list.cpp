#include "ftdi_device_list.h"

#include <libusb.h>

#include <algorithm>

#include "chip_kind.h"
#include "eeprom/chip_family.h"
#include "usb_location.h"

std::vector<UsbId> DefaultFtdiIds() {
    return {{0x0403, 0x6001}, {0x0403, 0x6010}, {0x0403, 0x6011}, {0x0403, 0x6014}, {0x0403, 0x6015}};
}

FtdiDeviceList::FtdiDeviceList(libusb_context* context, const std::vector<UsbId>& accepted) {
    if (context == nullptr) return;
    const ssize_t count = libusb_get_device_list(context, &all_);
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device_descriptor descriptor{};
        if (libusb_get_device_descriptor(all_[i], &descriptor) != 0) continue;
        const bool wanted = std::any_of(accepted.begin(), accepted.end(), [&](const UsbId& id) {
            return id.vendorId == descriptor.idVendor && id.productId == descriptor.idProduct;
        });
        if (!wanted) continue;
        const FT_DEVICE type = DeviceTypeFromRelease(descriptor.bcdDevice, descriptor.iSerialNumber != 0);
        const eeprom::ChipFamily* family = eeprom::FamilyOfType(type);
        const unsigned channels = family != nullptr ? family->channels : 1;
        const DWORD location = LocationOf(all_[i]);
        for (unsigned channel = 0; channel < channels; ++channel) {
            devices_.push_back({all_[i], channels > 1 ? ChannelLocation(location, channel) : location, type,
                                static_cast<DWORD>(descriptor.idVendor) << 16 | descriptor.idProduct, channel,
                                channels});
        }
    }
}

FtdiDeviceList::~FtdiDeviceList() {
    if (all_ != nullptr) libusb_free_device_list(all_, 1);
}

UsbContext::UsbContext() {
    if (libusb_init(&context_) != 0) context_ = nullptr;
}

UsbContext::~UsbContext() {
    if (context_ != nullptr) libusb_exit(context_);
}
