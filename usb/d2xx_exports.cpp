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
// serve the families of the family table that real chips are programmed in
// (FT232R, FT-X, FT232H, FT2232H, FT4232H; others: FT_NOT_SUPPORTED). The
// FT232R takes the record's FT232R block too; the others take the fields
// every family shares, and keep every byte of their own as the chip holds it.
//
// Statuses: an unknown or closed handle FT_INVALID_HANDLE; a null result
// pointer FT_INVALID_PARAMETER; a failed USB transfer (the device gone
// included) FT_IO_ERROR; a record refused before anything is written, with
// the chip untouched (eeprom::ChipRefusal: an external EEPROM that holds no
// configuration FT_EEPROM_NOT_PROGRAMMED, texts over the record's limits
// FT_INVALID_PARAMETER, texts that do not fit FT_OTHER_ERROR); a word read
// back that differs from the word written FT_EEPROM_WRITE_FAILED; reading a
// memory that holds no configuration (blank, erased, none fitted)
// FT_EEPROM_NOT_PROGRAMMED (eeprom::ReadRefusal); a user-area size no public
// source gives for the family FT_NOT_SUPPORTED.
//
// An image that holds a configuration whose checksum does not match or whose
// strings cannot be read (a programming cut short) makes FT_EE_Read and
// FT_EE_UASize give FT_EEPROM_READ_FAILED and fill nothing: a genuine chip
// ignores such an EEPROM and runs on its built-in defaults, so the
// half-written strings are never handed out as the device's identity.
// FT_EE_Program reads the chip afresh and rewrites every unit that differs,
// which repairs it, on every family.
//
// A device whose port path has no location ID (usb_location.h) is listed
// with location 0, and FT_OpenEx never opens a device by location 0.
#include <algorithm>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <vector>

#include "eeprom/chip_family.h"
#include "eeprom/chip_image.h"
#include "eeprom/eeprom_image.h"
#include "eeprom/family_image.h"
#include "eeprom/program_data.h"
#include "eeprom_words.h"
#include "export.h"
#include "ftdi/d2xx.h"
#include "ftdi_chip.h"
#include "ftdi_device_list.h"
#include "usb_location.h"

namespace {

using eeprom::ChipFamily;
using eeprom::ChipType;
using eeprom::DecodedImage;
using eeprom::FamilyImage;

// One open device; the FT_HANDLE is its address.
struct OpenDevice {
    std::unique_ptr<FtdiChip> chip;
    // The configuration image as last read or written through this handle:
    // while the handle is open nobody else writes the chip.
    std::optional<FamilyImage> image;
    // The manufacturer ID's length of the last programming through this
    // handle, which FTDI's user-area size counts but the EEPROM does not hold.
    std::size_t manufacturerIdLength = eeprom::kUsualManufacturerIdLength;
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

// The image of an open chip: the one this handle holds, or read.
FT_STATUS CurrentImage(OpenDevice& device, const ChipFamily& family, FamilyImage& image) {
    if (!device.image) {
        FamilyImage read;
        if (const FT_STATUS status = ReadChipImage(*device.chip, family, read); status != FT_OK)
            return status;
        device.image = read;
    }
    image = *device.image;
    return FT_OK;
}

bool IsBlank(const FamilyImage& image) {
    return std::all_of(image.begin(), image.end(), [](std::uint8_t byte) { return byte == 0xFF; });
}

// Why a blank external EEPROM is refused: FT_EEPROM_NOT_PRESENT when none
// is fitted (a word written does not read back), else
// FT_EEPROM_NOT_PROGRAMMED.
FT_STATUS BlankOrMissing(OpenDevice& device, const FamilyImage& image) {
    bool fitted = true;
    if (const FT_STATUS status = ProbeEepromFitted(*device.chip, image, fitted); status != FT_OK)
        return status;
    return fitted ? FT_EEPROM_NOT_PROGRAMMED : FT_EEPROM_NOT_PRESENT;
}

// Returns `body(device, family)` for the open chip that `handle` names,
// under the library's lock; `argument` is the call's pointer, which must not
// be null. FT_NOT_SUPPORTED for a chip whose family this library does not
// program.
template <typename Body>
FT_STATUS OnOpenChip(FT_HANDLE handle, const void* argument, Body body) {
    LibraryState& state = State();
    std::lock_guard<std::mutex> guard(state.mutex);
    OpenDevice* device = Find(state, handle);
    if (device == nullptr) return FT_INVALID_HANDLE;
    if (argument == nullptr) return FT_INVALID_PARAMETER;
    const ChipFamily* family = eeprom::FamilyOfType(device->chip->Type());
    if (family == nullptr || !family->realChipsProgrammed) return FT_NOT_SUPPORTED;
    return body(*device, *family);
}

// Returns `body(device, family, image, decoded)` on the decoded image of an
// open chip.
template <typename Body>
FT_STATUS OnDecodedImage(FT_HANDLE handle, const void* result, Body body) {
    return OnOpenChip(handle, result, [&body](OpenDevice& device, const ChipFamily& family) -> FT_STATUS {
        FamilyImage image;
        if (const FT_STATUS status = CurrentImage(device, family, image); status != FT_OK) return status;
        const DecodedImage decoded = eeprom::DecodeChipImage(family, image);
        if (const FT_STATUS refusal = eeprom::ReadRefusal(family, image, decoded); refusal != FT_OK)
            return refusal;
        return body(device, family, image, decoded);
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
    return OnDecodedImage(
        handle, data,
        [&](const OpenDevice&, const ChipFamily& family, const FamilyImage&, const DecodedImage& decoded) {
            eeprom::FillProgramData(static_cast<ChipType>(family.type), decoded.contents, *data);
            return FT_OK;
        });
}

KALVANE_USB_EXPORT FT_STATUS WINAPI FT_EE_UASize(FT_HANDLE handle, DWORD* size) {
    return OnDecodedImage(handle, size,
                          [&](const OpenDevice& device, const ChipFamily& family, const FamilyImage& image,
                              const DecodedImage& decoded) {
                              return eeprom::FamilyUserAreaSize(family, image.size(), decoded.contents,
                                                                device.manufacturerIdLength, *size);
                          });
}

KALVANE_USB_EXPORT FT_STATUS WINAPI FT_EE_Program(FT_HANDLE handle, FT_PROGRAM_DATA* data) {
    return OnOpenChip(handle, data, [data](OpenDevice& device, const ChipFamily& family) -> FT_STATUS {
        const eeprom::EepromContents contents =
            eeprom::ContentsToProgram(static_cast<ChipType>(family.type), *data, std::time(nullptr));
        const std::size_t manufacturerIdLength = eeprom::ManufacturerIdLength(*data);
        FamilyImage current;
        if (const FT_STATUS status = CurrentImage(device, family, current); status != FT_OK) return status;
        if (const FT_STATUS refusal = eeprom::ChipRefusal(family, current, contents, manufacturerIdLength);
            refusal != FT_OK) {
            return refusal == FT_EEPROM_NOT_PROGRAMMED && IsBlank(current) ? BlankOrMissing(device, current)
                                                                           : refusal;
        }
        // The bytes the record does not name, the user area among them, stay
        // as the chip holds them.
        const FamilyImage wanted = eeprom::ProgramChipImage(family, current, contents);
        // After a failure the chip holds something between the two images.
        device.image.reset();
        if (const FT_STATUS status = WriteAndVerify(*device.chip, family, current, wanted); status != FT_OK)
            return status;
        device.image = wanted;
        device.manufacturerIdLength = manufacturerIdLength;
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
