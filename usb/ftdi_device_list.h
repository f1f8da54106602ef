// The FTDI devices on the USB buses, as one libusb context sees them now.
#pragma once

#include <cstdint>
#include <vector>

#include "ftdi/d2xx.h"

struct libusb_context;
struct libusb_device;

struct UsbId {
    std::uint16_t vendorId;
    std::uint16_t productId;
};

// FTDI's own IDs: 0403 with 6001 (FT232R, FT232B/BM), 6010 (FT2232),
// 6011 (FT4232H), 6014 (FT232H), 6015 (X series).
std::vector<UsbId> DefaultFtdiIds();

// One entry of the list: a device, or one channel of a multi-port chip.
struct ListedDevice {
    libusb_device* device;  // owned by the list
    DWORD location;         // a channel's own (ChannelLocation)
    FT_DEVICE type;
    DWORD usbId;            // vendor << 16 | product
    unsigned channel = 0;   // 0 for A
    unsigned channels = 1;  // of the chip, from the family table
};

// The devices whose vendor and product ID are among `accepted`, in libusb's
// order, a multi-port chip once per channel (as FTDI's library lists it),
// its channels in order. Holds a reference to each listed device while it
// lives.
class FtdiDeviceList {
public:
    FtdiDeviceList(libusb_context* context, const std::vector<UsbId>& accepted);
    ~FtdiDeviceList();
    FtdiDeviceList(const FtdiDeviceList&) = delete;
    FtdiDeviceList& operator=(const FtdiDeviceList&) = delete;

    const std::vector<ListedDevice>& Devices() const { return devices_; }

private:
    libusb_device** all_ = nullptr;
    std::vector<ListedDevice> devices_;
};

// A libusb context of its own for one call, so that each call sees the bus
// as it is now (a context made earlier misses devices plugged since).
class UsbContext {
public:
    UsbContext();
    ~UsbContext();
    UsbContext(const UsbContext&) = delete;
    UsbContext& operator=(const UsbContext&) = delete;

    libusb_context* Get() const { return context_; }  // null when libusb failed

private:
    libusb_context* context_ = nullptr;
};
