// The D2XX library over libftdi1 and libusb. Implemented with the vendor's
// documented meaning: FT_ListDevices (FT_LIST_NUMBER_ONLY), FT_Open,
// FT_OpenEx (FT_OPEN_BY_LOCATION), FT_Close, FT_GetDeviceInfo,
// FT_CreateDeviceInfoList, FT_GetDeviceInfoList (type, USB ID, location,
// open flag and handle; no texts), FT_EE_Read, FT_EE_Program, FT_EE_UASize
// and FT_SetVIDPID. Every other entry point gives FT_NOT_SUPPORTED
// (unsupported_exports.cpp).
//
// Devices: those with FTDI's own IDs and the one pair FT_SetVIDPID names.
// Listing and opening serve every FTDI chip libftdi1 knows; the EEPROM calls
// serve the FT232R (other types: FT_NOT_SUPPORTED).
//
// Statuses: an unknown or closed handle FT_INVALID_HANDLE; a null result
// pointer FT_INVALID_PARAMETER; a failed USB transfer (the device gone
// included) FT_IO_ERROR; strings that do not fit the EEPROM FT_OTHER_ERROR
// with the chip untouched; a word read back that differs from the word
// written FT_EEPROM_WRITE_FAILED; a blank EEPROM FT_EEPROM_NOT_PROGRAMMED
// and an image whose strings cannot be read FT_EEPROM_READ_FAILED.
//
// An image whose checksum does not match (a programming cut short) makes
// FT_EE_Read and FT_EE_UASize give FT_EEPROM_NOT_PROGRAMMED and fill
// nothing: a genuine FT232R ignores such an EEPROM and runs on its built-in
// defaults, as an unprogrammed one does, so the half-written strings are
// never handed out as the device's identity. FT_EE_Program reads the chip
// afresh and rewrites every pair that differs, which repairs it.
//
// A device whose port path has no location ID (usb_location.h) is listed
// with location 0, and FT_OpenEx never opens a device by location 0.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <vector>

#include "eeprom_words.h"
#include "export.h"
#include "ftdi/d2xx.h"
#include "ftdi_chip.h"
#include "ftdi_device_list.h"
#include "sim/eeprom_image.h"
#include "sim/program_data.h"
#include "usb_location.h"

namespace {

using ftdi_bench::ChipType;
using ftdi_bench::DecodedImage;
using ftdi_bench::EepromImage;
using ftdi_bench::ImageState;

// One open device; the FT_HANDLE is its address.
struct OpenDevice {
    std::unique_ptr<FtdiChip> chip;
    // The user area as last read or written through this handle: while the
    // handle is open nobody else writes the chip.
    std::optional<EepromImage> image;
};

struct LibraryState {
    std::mutex mutex;
    std::map<FT_HANDLE, std::unique_ptr<OpenDevice>> open;
    std::optional<UsbId> extraId;  // FT_SetVIDPID
    bool listReady = false;
    std::vector<FT_DEVICE_LIST_INFO_NODE> list;
};

LibraryState& State() {
    static LibraryState state;
    return state;
}

std::vector<UsbId> AcceptedIds(const LibraryState& state) {
    std::vector<UsbId> ids = DefaultFtdiIds();
    if (state.extraId) ids.push_back(*state.extraId);
    return ids;
}

OpenDevice* Find(LibraryState& state, FT_HANDLE handle) {
    const auto found = state.open.find(handle);
    return found == state.open.end() ? nullptr : found->second.get();
}

FT_HANDLE HandleAt(const LibraryState& state, DWORD location) {
    for (const auto& [handle, device] : state.open) {
        if (device->chip->Location() == location) return handle;
    }
    return nullptr;
}

FT_STATUS OpenChosen(FT_HANDLE* handle, const std::function<bool(const ListedDevice&, std::size_t)>& chosen) {
    if (handle == nullptr) return FT_INVALID_PARAMETER;
    LibraryState& state = State();
    std::lock_guard<std::mutex> guard(state.mutex);
    auto device = std::make_unique<OpenDevice>();
    if (const FT_STATUS status = FtdiChip::Open(AcceptedIds(state), chosen, device->chip); status != FT_OK) {
        return status;
    }
    const FT_HANDLE opened = device.get();
    state.open.emplace(opened, std::move(device));
    *handle = opened;
    return FT_OK;
}

// The user area of an open FT232R: the image this handle holds, or read.
FT_STATUS CurrentImage(OpenDevice& device, EepromImage& image) {
    if (!device.image) {
        EepromImage read{};
        if (const FT_STATUS status = ReadUserArea(*device.chip, read); status != FT_OK) return status;
        device.image = read;
    }
    image = *device.image;
    return FT_OK;
}

// Returns `body(device)` for the open FT232R that `handle` names, under the
// library's lock; `argument` is the call's pointer, which must not be null.
template <typename Body>
FT_STATUS OnOpenFt232r(FT_HANDLE handle, const void* argument, Body body) {
    LibraryState& state = State();
    std::lock_guard<std::mutex> guard(state.mutex);
    OpenDevice* device = Find(state, handle);
    if (device == nullptr) return FT_INVALID_HANDLE;
    if (argument == nullptr) return FT_INVALID_PARAMETER;
    if (device->chip->Type() != FT_DEVICE_232R) return FT_NOT_SUPPORTED;
    return body(*device);
}

// Runs `body(decoded)` on the decoded user area of an open FT232R.
template <typename Body>
FT_STATUS OnDecodedImage(FT_HANDLE handle, const void* result, Body body) {
    return OnOpenFt232r(handle, result, [&body](OpenDevice& device) -> FT_STATUS {
        EepromImage image{};
        if (const FT_STATUS status = CurrentImage(device, image); status != FT_OK) return status;
        const DecodedImage decoded = ftdi_bench::DecodeImage(image);
        if (decoded.state == ImageState::Blank) return FT_EEPROM_NOT_PROGRAMMED;
        if (decoded.state == ImageState::Unreadable) return FT_EEPROM_READ_FAILED;
        if (!decoded.checksumOk) return FT_EEPROM_NOT_PROGRAMMED;
        body(decoded);
        return FT_OK;
    });
}

void CopyText(const std::string& text, char* buffer, std::size_t size) {
    if (buffer == nullptr) return;
    const std::size_t length = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

}  // namespace

KALVANE_USB_EXPORT FT_STATUS WINAPI FT_SetVIDPID(DWORD vendorId, DWORD productId) {
    LibraryState& state = State();
    std::lock_guard<std::mutex> guard(state.mutex);
    state.extraId = UsbId{static_cast<std::uint16_t>(vendorId), static_cast<std::uint16_t>(productId)};
    return FT_OK;
}

KALVANE_USB_EXPORT FT_STATUS WINAPI FT_ListDevices(void* arg1, void* /*arg2*/, DWORD flags) {
    if ((flags & FT_LIST_NUMBER_ONLY) == 0) return FT_NOT_SUPPORTED;
    if (arg1 == nullptr) return FT_INVALID_PARAMETER;
    LibraryState& state = State();
    std::lock_guard<std::mutex> guard(state.mutex);
    const UsbContext context;
    if (context.Get() == nullptr) return FT_IO_ERROR;
    const FtdiDeviceList list(context.Get(), AcceptedIds(state));
    *static_cast<DWORD*>(arg1) = static_cast<DWORD>(list.Devices().size());
    return FT_OK;
}

KALVANE_USB_EXPORT FT_STATUS WINAPI FT_CreateDeviceInfoList(DWORD* numDevs) {
    if (numDevs == nullptr) return FT_INVALID_PARAMETER;
    LibraryState& state = State();
    std::lock_guard<std::mutex> guard(state.mutex);
    const UsbContext context;
    if (context.Get() == nullptr) return FT_IO_ERROR;
    const FtdiDeviceList list(context.Get(), AcceptedIds(state));
    state.list.clear();
    for (const ListedDevice& device : list.Devices()) {
        FT_DEVICE_LIST_INFO_NODE node{};
        node.ftHandle = HandleAt(state, device.location);
        node.Flags = node.ftHandle != nullptr ? 1 : 0;  // FT_FLAGS_OPENED
        node.Type = device.type;
        node.ID = device.usbId;
        node.LocId = device.location;
        state.list.push_back(node);
    }
    state.listReady = true;
    *numDevs = static_cast<DWORD>(state.list.size());
    return FT_OK;
}

KALVANE_USB_EXPORT FT_STATUS WINAPI FT_GetDeviceInfoList(FT_DEVICE_LIST_INFO_NODE* dest, DWORD* numDevs) {
    if (dest == nullptr || numDevs == nullptr) return FT_INVALID_PARAMETER;
    LibraryState& state = State();
    std::lock_guard<std::mutex> guard(state.mutex);
    if (!state.listReady) return FT_DEVICE_LIST_NOT_READY;
    std::copy(state.list.begin(), state.list.end(), dest);
    *numDevs = static_cast<DWORD>(state.list.size());
    return FT_OK;
}

KALVANE_USB_EXPORT FT_STATUS WINAPI FT_Open(int deviceNumber, FT_HANDLE* handle) {
    return OpenChosen(handle, [&](const ListedDevice&, std::size_t index) {
        return deviceNumber >= 0 && index == static_cast<std::size_t>(deviceNumber);
    });
}

KALVANE_USB_EXPORT FT_STATUS WINAPI FT_OpenEx(void* arg1, DWORD flags, FT_HANDLE* handle) {
    if (flags != FT_OPEN_BY_LOCATION)
        return flags == FT_OPEN_BY_SERIAL_NUMBER || flags == FT_OPEN_BY_DESCRIPTION ? FT_NOT_SUPPORTED
                                                                                    : FT_INVALID_PARAMETER;
    const DWORD location = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(arg1));
    if (location == kNoLocation) return FT_DEVICE_NOT_FOUND;
    return OpenChosen(handle,
                      [&](const ListedDevice& device, std::size_t) { return device.location == location; });
}

KALVANE_USB_EXPORT FT_STATUS WINAPI FT_Close(FT_HANDLE handle) {
    LibraryState& state = State();
    std::lock_guard<std::mutex> guard(state.mutex);
    return state.open.erase(handle) == 1 ? FT_OK : FT_INVALID_HANDLE;
}

KALVANE_USB_EXPORT FT_STATUS WINAPI FT_GetDeviceInfo(FT_HANDLE handle, FT_DEVICE* type, DWORD* id,
                                                     char* serialNumber, char* description, void* /*dummy*/) {
    LibraryState& state = State();
    std::lock_guard<std::mutex> guard(state.mutex);
    OpenDevice* device = Find(state, handle);
    if (device == nullptr) return FT_INVALID_HANDLE;
    if (type != nullptr) *type = device->chip->Type();
    if (id != nullptr) *id = device->chip->UsbIdentity();
    if (serialNumber != nullptr) {
        CopyText(device->chip->SerialNumber(), serialNumber, sizeof(FT_DEVICE_LIST_INFO_NODE::SerialNumber));
    }
    if (description != nullptr) {
        CopyText(device->chip->Description(), description, sizeof(FT_DEVICE_LIST_INFO_NODE::Description));
    }
    return FT_OK;
}

KALVANE_USB_EXPORT FT_STATUS WINAPI FT_EE_Read(FT_HANDLE handle, FT_PROGRAM_DATA* data) {
    return OnDecodedImage(handle, data, [&](const DecodedImage& decoded) {
        ftdi_bench::FillProgramData(ChipType::FT232R, decoded.contents, *data);
    });
}

KALVANE_USB_EXPORT FT_STATUS WINAPI FT_EE_UASize(FT_HANDLE handle, DWORD* size) {
    return OnDecodedImage(handle, size, [&](const DecodedImage& decoded) {
        *size = ftdi_bench::UserAreaSize(decoded.contents);
    });
}

KALVANE_USB_EXPORT FT_STATUS WINAPI FT_EE_Program(FT_HANDLE handle, FT_PROGRAM_DATA* data) {
    return OnOpenFt232r(handle, data, [data](OpenDevice& device) -> FT_STATUS {
        const ftdi_bench::EepromContents contents =
            ftdi_bench::ContentsFromProgramData(ChipType::FT232R, *data);
        if (!ftdi_bench::StringsFit(contents)) return FT_OTHER_ERROR;
        const EepromImage wanted = ftdi_bench::EncodeImage(contents);

        EepromImage current{};
        if (const FT_STATUS status = CurrentImage(device, current); status != FT_OK) return status;
        // After a failure the chip holds something between the two images.
        device.image.reset();
        if (const FT_STATUS status = WriteAndVerify(*device.chip, current, wanted); status != FT_OK)
            return status;
        device.image = wanted;
        return FT_OK;
    });
}

// Every implemented entry point has the signature the declarations give.
#define KALVANE_USB_CHECK_SIGNATURE(name, result, params) \
    static_assert(std::is_same_v<decltype(&::name), PFN_##name>, #name " has the wrong signature");
KALVANE_USB_CHECK_SIGNATURE(FT_ListDevices, , )
KALVANE_USB_CHECK_SIGNATURE(FT_CreateDeviceInfoList, , )
KALVANE_USB_CHECK_SIGNATURE(FT_GetDeviceInfoList, , )
KALVANE_USB_CHECK_SIGNATURE(FT_Open, , )
KALVANE_USB_CHECK_SIGNATURE(FT_OpenEx, , )
KALVANE_USB_CHECK_SIGNATURE(FT_Close, , )
KALVANE_USB_CHECK_SIGNATURE(FT_GetDeviceInfo, , )
KALVANE_USB_CHECK_SIGNATURE(FT_EE_Read, , )
KALVANE_USB_CHECK_SIGNATURE(FT_EE_UASize, , )
KALVANE_USB_CHECK_SIGNATURE(FT_EE_Program, , )
#undef KALVANE_USB_CHECK_SIGNATURE
