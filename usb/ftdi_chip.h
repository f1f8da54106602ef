// One FTDI device opened through libftdi1, with word access to its EEPROM.
// libftdi1 detaches the kernel's ftdi_sio driver from the device while it
// is open and attaches it again when it is closed
// (AUTO_DETACH_REATACH_SIO_MODULE), so the operator's serial port comes back.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "eeprom_words.h"
#include "ftdi/d2xx.h"
#include "ftdi_device_list.h"

struct ftdi_context;

class FtdiChip final : public EepromWords {
public:
    // Opens the first listed device (FTDI devices with an ID among
    // `accepted`, in libusb's order; a channel of a multi-port chip through
    // its interface) for which `chosen(device, index)` holds.
    // FT_DEVICE_NOT_FOUND when none does; FT_DEVICE_NOT_OPENED when libftdi1
    // cannot open it (for one, while another handle has it open).
    static FT_STATUS Open(const std::vector<UsbId>& accepted,
                          const std::function<bool(const ListedDevice&, std::size_t)>& chosen,
                          std::unique_ptr<FtdiChip>& chip);
    ~FtdiChip() override;
    FtdiChip(const FtdiChip&) = delete;
    FtdiChip& operator=(const FtdiChip&) = delete;

    FT_DEVICE Type() const { return type_; }
    DWORD Location() const { return location_; }
    DWORD UsbIdentity() const { return usbId_; }
    // The string descriptor behind the device descriptor's iSerialNumber or
    // iProduct, a channel's letter added on a multi-port chip as FTDI's
    // library adds it ("A", " A"); empty when the device has none or it
    // cannot be read.
    std::string SerialNumber();
    std::string Description();

    // libftdi1's FT232R chip ID (ftdi_read_chipid); false on failure.
    bool ReadChipId(DWORD& chipId);

    FT_STATUS ReadWord(unsigned address, std::uint16_t& value) override;
    FT_STATUS WriteWord(unsigned address, std::uint16_t value) override;
    // A reset, a modem-status poll and the latency timer at 0x77, as FTDI's
    // own programmer does before it writes; the latency is read first.
    FT_STATUS PrepareWrites() override;
    // The latency timer back to the value PrepareWrites read.
    FT_STATUS FinishWrites() override;

private:
    FtdiChip() = default;
    std::string StringDescriptor(bool serialNumber);

    ftdi_context* ftdi_ = nullptr;
    FT_DEVICE type_ = FT_DEVICE_UNKNOWN;
    DWORD location_ = 0;
    DWORD usbId_ = 0;
    unsigned channel_ = 0;
    unsigned channels_ = 1;
    unsigned char latencyBeforeWrites_ = 0;
    bool latencyToRestore_ = false;
};
