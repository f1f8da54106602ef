#include "ftdi_chip.h"

#include <ftdi.h>
#include <libusb.h>

#include "chip_kind.h"

namespace {

// FTDI's vendor request that writes one EEPROM word (wValue the word,
// wIndex its address). libftdi1's ftdi_write_eeprom_location refuses the
// user area, so this one request goes to libusb directly.
constexpr std::uint8_t kWriteEepromWordRequest = 0x91;
// bmRequestType of a vendor request to the device, host to device.
constexpr std::uint8_t kVendorRequestOut = 0x40;
// The latency timer value that libftdi1's ftdi_write_eeprom sets before it
// writes, as FTDI's own tools do.
constexpr unsigned char kWriteLatency = 0x77;

}  // namespace

FT_STATUS FtdiChip::Open(const std::vector<UsbId>& accepted,
                         const std::function<bool(const ListedDevice&, std::size_t)>& chosen,
                         std::unique_ptr<FtdiChip>& chip) {
    std::unique_ptr<FtdiChip> opened(new FtdiChip);
    opened->ftdi_ = ftdi_new();
    if (opened->ftdi_ == nullptr) return FT_INSUFFICIENT_RESOURCES;
    // libusb detaches ftdi_sio when the interface is claimed and attaches it
    // again when it is released on close.
    opened->ftdi_->module_detach_mode = AUTO_DETACH_REATACH_SIO_MODULE;
    const FtdiDeviceList list(opened->ftdi_->usb_ctx, accepted);
    const std::vector<ListedDevice>& devices = list.Devices();
    for (std::size_t index = 0; index < devices.size(); ++index) {
        if (!chosen(devices[index], index)) continue;
        const ListedDevice& device = devices[index];
        if (device.channels > 1 &&
            ftdi_set_interface(opened->ftdi_, static_cast<ftdi_interface>(INTERFACE_A + device.channel)) !=
                0) {
            return FT_DEVICE_NOT_OPENED;
        }
        if (ftdi_usb_open_dev(opened->ftdi_, device.device) != 0) return FT_DEVICE_NOT_OPENED;
        opened->channel_ = device.channel;
        opened->channels_ = device.channels;
        opened->type_ = DeviceTypeOf(opened->ftdi_->type);
        opened->location_ = devices[index].location;
        opened->usbId_ = devices[index].usbId;
        chip = std::move(opened);
        return FT_OK;
    }
    return FT_DEVICE_NOT_FOUND;
}

FtdiChip::~FtdiChip() {
    if (ftdi_ == nullptr) return;
    if (ftdi_->usb_dev != nullptr) ftdi_usb_close(ftdi_);
    ftdi_free(ftdi_);
}

std::string FtdiChip::SerialNumber() {
    std::string serial = StringDescriptor(true);
    if (channels_ > 1 && !serial.empty()) serial += static_cast<char>('A' + channel_);
    return serial;
}

std::string FtdiChip::Description() {
    std::string description = StringDescriptor(false);
    if (channels_ > 1 && !description.empty())
        description += std::string(" ") + static_cast<char>('A' + channel_);
    return description;
}

std::string FtdiChip::StringDescriptor(bool serialNumber) {
    libusb_device_descriptor descriptor{};
    if (libusb_get_device_descriptor(libusb_get_device(ftdi_->usb_dev), &descriptor) != 0) return {};
    const std::uint8_t index = serialNumber ? descriptor.iSerialNumber : descriptor.iProduct;
    if (index == 0) return {};
    unsigned char text[256];
    const int length = libusb_get_string_descriptor_ascii(ftdi_->usb_dev, index, text, sizeof text);
    if (length < 0) return {};
    return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
}

bool FtdiChip::ReadChipId(DWORD& chipId) {
    unsigned int id = 0;
    if (ftdi_read_chipid(ftdi_, &id) != 0) return false;
    chipId = id;
    return true;
}

FT_STATUS FtdiChip::ReadWord(unsigned address, std::uint16_t& value) {
    unsigned short word = 0;
    if (ftdi_read_eeprom_location(ftdi_, static_cast<int>(address), &word) != 0) return FT_IO_ERROR;
    value = word;
    return FT_OK;
}

FT_STATUS FtdiChip::WriteWord(unsigned address, std::uint16_t value) {
    const int result = libusb_control_transfer(ftdi_->usb_dev, kVendorRequestOut, kWriteEepromWordRequest,
                                               value, static_cast<std::uint16_t>(address), nullptr, 0,
                                               static_cast<unsigned>(ftdi_->usb_write_timeout));
    return result < 0 ? FT_IO_ERROR : FT_OK;
}

FT_STATUS FtdiChip::PrepareWrites() {
    latencyToRestore_ = false;
    if (ftdi_get_latency_timer(ftdi_, &latencyBeforeWrites_) != 0) return FT_IO_ERROR;
    latencyToRestore_ = true;
    unsigned short modemStatus = 0;
    if (ftdi_usb_reset(ftdi_) != 0 || ftdi_poll_modem_status(ftdi_, &modemStatus) != 0 ||
        ftdi_set_latency_timer(ftdi_, kWriteLatency) != 0) {
        return FT_IO_ERROR;
    }
    return FT_OK;
}

FT_STATUS FtdiChip::FinishWrites() {
    if (!latencyToRestore_) return FT_OK;
    latencyToRestore_ = false;
    return ftdi_set_latency_timer(ftdi_, latencyBeforeWrites_) == 0 ? FT_OK : FT_IO_ERROR;
}
