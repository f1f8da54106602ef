#include "usb_descriptors.h"

#include <algorithm>

namespace {

enum : std::uint8_t { kManufacturerIndex = 1, kProductIndex = 2, kSerialNumberIndex = 3 };

void PutWord(std::vector<std::uint8_t>& bytes, std::uint16_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

}  // namespace

const char* ChipModelName(ChipModel model) {
    switch (model) {
        case ChipModel::Genuine:
            return "genuine";
        case ChipModel::Clone:
            return "clone";
        case ChipModel::IgnoresWrites:
            return "ignores-writes";
        case ChipModel::AndsWrites:
            return "ands-writes";
    }
    return "?";
}

bool ShowsDefaultsForABadChecksum(ChipModel model) {
    return model == ChipModel::Genuine || model == ChipModel::AndsWrites;
}

EnumeratedIdentity IdentityOfImage(const eeprom::ChipFamily& family, const eeprom::FamilyImage& image,
                                   ChipModel model) {
    EnumeratedIdentity identity;
    identity.productId = family.productId;
    identity.release = family.release;
    identity.interfaces = family.channels;
    const bool ft232r = family.type == FT_DEVICE_232R;
    eeprom::DecodedImage decoded;
    if (ft232r) {
        eeprom::EepromImage ft232rImage{};
        std::copy_n(image.begin(), std::min(image.size(), ft232rImage.size()), ft232rImage.begin());
        decoded = eeprom::DecodeImage(ft232rImage);
    } else if (!image.empty()) {
        decoded = eeprom::DecodeFamilyImage(family, image);
    }
    const bool inEffect = decoded.state == eeprom::ImageState::Programmed &&
                          (decoded.checksumOk || !ShowsDefaultsForABadChecksum(model));
    if (!inEffect) {
        if (ft232r && ShowsDefaultsForABadChecksum(model)) {
            identity.manufacturer = "FTDI";
            identity.description = "FT232R USB UART";
            identity.hasStrings = true;
        }
        return identity;
    }
    const eeprom::EepromContents& c = decoded.contents;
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
    PutWord(bytes, identity.release);
    bytes.push_back(identity.hasStrings ? kManufacturerIndex : 0);
    bytes.push_back(identity.hasStrings ? kProductIndex : 0);
    bytes.push_back(identity.hasStrings && identity.serialNumberEnabled ? kSerialNumberIndex : 0);
    bytes.push_back(1);

    const std::uint8_t attributes = static_cast<std::uint8_t>(0x80 | (identity.selfPowered ? 0x40 : 0) |
                                                              (identity.remoteWakeup ? 0x20 : 0));
    // Each interface (channel) has a bulk IN and a bulk OUT endpoint: 0x81
    // and 0x02 for A, 0x83 and 0x04 for B, and so on.
    constexpr std::uint8_t kInterfaceBytes = 9 + 7 + 7;
    const auto interfaces = static_cast<std::uint8_t>(identity.interfaces);
    const std::uint8_t configuration[] = {
        9, 0x02,       static_cast<std::uint8_t>(9 + interfaces * kInterfaceBytes), 0, interfaces, 1,
        0, attributes, static_cast<std::uint8_t>(identity.maxPowerMilliamps / 2)};
    bytes.insert(bytes.end(), std::begin(configuration), std::end(configuration));
    for (std::uint8_t number = 0; number < interfaces; ++number) {
        const std::uint8_t interface[] = {
            9,
            0x04,
            number,
            0,
            2,
            0xFF,
            0xFF,
            0xFF,
            2,
            7,
            0x05,
            static_cast<std::uint8_t>(0x81 + 2 * number),
            0x02,
            64,
            0,
            0,
            7,
            0x05,
            static_cast<std::uint8_t>(0x02 + 2 * number),
            0x02,
            64,
            0,
            0,
        };
        bytes.insert(bytes.end(), std::begin(interface), std::end(interface));
    }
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
