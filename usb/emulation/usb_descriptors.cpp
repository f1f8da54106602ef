#include "usb_descriptors.h"

namespace {

enum : std::uint8_t { kManufacturerIndex = 1, kProductIndex = 2, kSerialNumberIndex = 3 };

void PutWord(std::vector<std::uint8_t>& bytes, std::uint16_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

}  // namespace

EnumeratedIdentity IdentityOfImage(const ftdi_bench::EepromImage& image, ChipModel model) {
    EnumeratedIdentity identity;
    const ftdi_bench::DecodedImage decoded = ftdi_bench::DecodeImage(image);
    const bool inEffect = decoded.state == ftdi_bench::ImageState::Programmed &&
                          (decoded.checksumOk || model == ChipModel::Clone);
    if (!inEffect) {
        if (model == ChipModel::Genuine) {
            identity.manufacturer = "FTDI";
            identity.description = "FT232R USB UART";
            identity.hasStrings = true;
        }
        return identity;
    }
    const ftdi_bench::EepromContents& c = decoded.contents;
    identity.vendorId = c.vendorId;
    identity.productId = c.productId;
    identity.manufacturer = c.manufacturer;
    identity.description = c.description;
    identity.serialNumber = c.serialNumber;
    identity.hasStrings = true;
    identity.serialNumberEnabled = c.serialNumberEnabled;
    identity.selfPowered = c.selfPowered;
    identity.remoteWakeup = c.remoteWakeup;
    identity.maxPowerMilliamps = c.maxPowerMilliamps;
    return identity;
}

std::vector<std::uint8_t> DeviceAndConfigurationDescriptors(const EnumeratedIdentity& identity) {
    std::vector<std::uint8_t> bytes = {18, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 8};
    PutWord(bytes, identity.vendorId);
    PutWord(bytes, identity.productId);
    PutWord(bytes, 0x0600);
    bytes.push_back(identity.hasStrings ? kManufacturerIndex : 0);
    bytes.push_back(identity.hasStrings ? kProductIndex : 0);
    bytes.push_back(identity.hasStrings && identity.serialNumberEnabled ? kSerialNumberIndex : 0);
    bytes.push_back(1);

    const std::uint8_t attributes = static_cast<std::uint8_t>(0x80 | (identity.selfPowered ? 0x40 : 0) |
                                                              (identity.remoteWakeup ? 0x20 : 0));
    const std::uint8_t configuration[] = {
        9,    0x02,       32,
        0,    1,          1,
        0,    attributes, static_cast<std::uint8_t>(identity.maxPowerMilliamps / 2),
        9,    0x04,       0,
        0,    2,          0xFF,
        0xFF, 0xFF,       2,
        7,    0x05,       0x81,
        0x02, 64,         0,
        0,    7,          0x05,
        0x02, 0x02,       64,
        0,    0,
    };
    bytes.insert(bytes.end(), std::begin(configuration), std::end(configuration));
    return bytes;
}

std::vector<std::uint8_t> StringDescriptor(const EnumeratedIdentity& identity, std::uint8_t index) {
    if (index == 0) return {4, 0x03, 0x09, 0x04};
    if (!identity.hasStrings) return {};
    const std::string* text = nullptr;
    if (index == kManufacturerIndex) text = &identity.manufacturer;
    if (index == kProductIndex) text = &identity.description;
    if (index == kSerialNumberIndex && identity.serialNumberEnabled) text = &identity.serialNumber;
    if (text == nullptr) return {};
    std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(2 + 2 * text->size()), 0x03};
    for (const char c : *text) PutWord(bytes, static_cast<unsigned char>(c));
    return bytes;
}
