#include "program_data.h"

#include <algorithm>
#include <cstring>

namespace ftdi_bench {
namespace {

// Versions of FT_PROGRAM_DATA that bring the FT2232C and FT232R blocks.
constexpr DWORD kFt2232cBlockVersion = 1;
constexpr DWORD kFt232rBlockVersion = 2;
constexpr std::uint8_t kFt232rEndpointSize = 0x40;

// The FT232R's Invert fields in the order of their bits in the image.
constexpr UCHAR FT_PROGRAM_DATA::*kInvertFields[] = {
    &FT_PROGRAM_DATA::InvertTXD, &FT_PROGRAM_DATA::InvertRXD, &FT_PROGRAM_DATA::InvertRTS,
    &FT_PROGRAM_DATA::InvertCTS, &FT_PROGRAM_DATA::InvertDTR, &FT_PROGRAM_DATA::InvertDSR,
    &FT_PROGRAM_DATA::InvertDCD, &FT_PROGRAM_DATA::InvertRI,
};
constexpr UCHAR FT_PROGRAM_DATA::*kCbusFields[] = {
    &FT_PROGRAM_DATA::Cbus0, &FT_PROGRAM_DATA::Cbus1, &FT_PROGRAM_DATA::Cbus2,
    &FT_PROGRAM_DATA::Cbus3, &FT_PROGRAM_DATA::Cbus4,
};

std::string TextOrEmpty(const char* text) {
    return text != nullptr ? text : "";
}

void CopyText(const std::string& text, char* buffer, std::size_t bufferSize) {
    if (buffer == nullptr) return;
    const std::size_t length = std::min(text.size(), bufferSize - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

}  // namespace

EepromContents ContentsFromProgramData(ChipType type, const FT_PROGRAM_DATA& data) {
    EepromContents c;
    c.vendorId = data.VendorId;
    c.productId = data.ProductId;
    c.release = ChipRelease(type);
    c.manufacturer = TextOrEmpty(data.Manufacturer);
    c.description = TextOrEmpty(data.Description);
    c.serialNumber = TextOrEmpty(data.SerialNumber);
    c.maxPowerMilliamps = data.MaxPower;
    c.selfPowered = data.SelfPowered != 0;
    c.remoteWakeup = data.RemoteWakeup != 0;
    switch (type) {
        case ChipType::FT232B:
            c.pullDownsInSuspend = data.PullDownEnable != 0;
            c.serialNumberEnabled = data.SerNumEnable != 0;
            c.usbVersionEnabled = data.USBVersionEnable != 0;
            c.usbVersion = data.USBVersion;
            break;
        case ChipType::FT2232C:
            if (data.Version >= kFt2232cBlockVersion) {
                c.pullDownsInSuspend = data.PullDownEnable5 != 0;
                c.serialNumberEnabled = data.SerNumEnable5 != 0;
                c.usbVersionEnabled = data.USBVersionEnable5 != 0;
                c.usbVersion = data.USBVersion5;
            }
            break;
        case ChipType::FT232R:
            c.endpointSize = kFt232rEndpointSize;
            c.usbVersionEnabled = data.USBVersionEnable != 0;
            c.usbVersion = data.USBVersion;
            if (data.Version >= kFt232rBlockVersion) {
                c.externalOscillator = data.UseExtOsc != 0;
                c.highDriveIOs = data.HighDriveIOs != 0;
                c.pullDownsInSuspend = data.PullDownEnableR != 0;
                c.serialNumberEnabled = data.SerNumEnableR != 0;
                for (std::size_t bit = 0; bit < std::size(kInvertFields); ++bit) {
                    if (data.*kInvertFields[bit] != 0)
                        c.invertedLines |= static_cast<std::uint8_t>(1u << bit);
                }
                for (std::size_t pin = 0; pin < std::size(kCbusFields); ++pin)
                    c.cbus[pin] = data.*kCbusFields[pin];
            }
            break;
    }
    return c;
}

void FillProgramData(ChipType type, const EepromContents& c, FT_PROGRAM_DATA& data) {
    data.VendorId = c.vendorId;
    data.ProductId = c.productId;
    CopyText(c.manufacturer, data.Manufacturer, kManufacturerBufferSize);
    CopyText("", data.ManufacturerId, kManufacturerIdBufferSize);
    CopyText(c.description, data.Description, kDescriptionBufferSize);
    CopyText(c.serialNumber, data.SerialNumber, kSerialNumberBufferSize);
    data.MaxPower = c.maxPowerMilliamps;
    data.SelfPowered = c.selfPowered;
    data.RemoteWakeup = c.remoteWakeup;
    switch (type) {
        case ChipType::FT232B:
            data.PullDownEnable = c.pullDownsInSuspend;
            data.SerNumEnable = c.serialNumberEnabled;
            data.USBVersionEnable = c.usbVersionEnabled;
            data.USBVersion = c.usbVersion;
            break;
        case ChipType::FT2232C:
            if (data.Version >= kFt2232cBlockVersion) {
                data.PullDownEnable5 = c.pullDownsInSuspend;
                data.SerNumEnable5 = c.serialNumberEnabled;
                data.USBVersionEnable5 = c.usbVersionEnabled;
                data.USBVersion5 = c.usbVersion;
            }
            break;
        case ChipType::FT232R:
            data.USBVersionEnable = c.usbVersionEnabled;
            data.USBVersion = c.usbVersion;
            if (data.Version >= kFt232rBlockVersion) {
                data.UseExtOsc = c.externalOscillator;
                data.HighDriveIOs = c.highDriveIOs;
                data.EndPointSize = c.endpointSize;
                data.PullDownEnableR = c.pullDownsInSuspend;
                data.SerNumEnableR = c.serialNumberEnabled;
                for (std::size_t bit = 0; bit < std::size(kInvertFields); ++bit) {
                    data.*kInvertFields[bit] = (c.invertedLines >> bit) & 1;
                }
                for (std::size_t pin = 0; pin < std::size(kCbusFields); ++pin)
                    data.*kCbusFields[pin] = c.cbus[pin];
            }
            break;
    }
}

std::string GeneratedSerialNumber(const std::string& manufacturerId, std::time_t time) {
    static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    auto seconds = static_cast<std::uint64_t>(time);
    std::string suffix(6, '0');
    for (auto digit = suffix.rbegin(); digit != suffix.rend(); ++digit) {
        *digit = kDigits[seconds % 36];
        seconds /= 36;
    }
    return manufacturerId + suffix;
}

}  // namespace ftdi_bench
