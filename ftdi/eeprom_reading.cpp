#include "ftdi/eeprom_reading.h"

#include <cstring>

#include "ftdi/ftd2xxEx.h"

namespace kalvane {

EepromReading::EepromReading(FT_HANDLE handle, DWORD version) {
    record_.Signature1 = 0x00000000;
    record_.Signature2 = 0xFFFFFFFF;
    record_.Version = version;
    record_.Manufacturer = manufacturer_.data();
    record_.ManufacturerId = manufacturerId_.data();
    record_.Description = description_.data();
    record_.SerialNumber = serialNumber_.data();
    if (FT_EE_Read != nullptr) status_ = FT_EE_Read(handle, &record_);
}

std::string EepromReading::SerialNumber() const {
    if (status_ != FT_OK) return std::string();
    return std::string(serialNumber_.data(), strnlen(serialNumber_.data(), serialNumber_.size()));
}

FT_DEVICE OpenedDeviceType(FT_HANDLE handle) {
    FT_DEVICE type = FT_DEVICE_UNKNOWN;
    DWORD id = 0;
    if (FT_GetDeviceInfo != nullptr &&
        FT_GetDeviceInfo(handle, &type, &id, nullptr, nullptr, nullptr) != FT_OK)
        return FT_DEVICE_UNKNOWN;
    return type;
}

FT_DEVICE ListedDeviceType(FT_HANDLE handle) {
    if (handle == nullptr) return FT_DEVICE_UNKNOWN;
    for (const FT_DEVICE_LIST_INFO_NODE& node : AttachedDevices()) {
        if (node.ftHandle == handle) return static_cast<FT_DEVICE>(node.Type);
    }
    return OpenedDeviceType(handle);
}

}  // namespace kalvane
