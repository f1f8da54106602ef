// The simulated D2XX library: every entry point of the vendor's library,
// over the bench that FTDI_BENCH names.
//
// It models FTDI's Linux library. The entry points the tool calls behave as
// the vendor documents them: FT_ListDevices (FT_LIST_NUMBER_ONLY), FT_Open,
// FT_OpenEx (by location, serial number or description), FT_Close,
// FT_EE_Program, FT_EE_Read, FT_EE_UASize, FT_GetDeviceInfo,
// FT_CreateDeviceInfoList, FT_GetDeviceInfoList, FT_SetVIDPID and
// FT_GetVIDPID. Every other entry point checks its handle and gives
// FT_NOT_SUPPORTED (the FT_W32_ ones: FALSE, or INVALID_HANDLE_VALUE).
//
// Linux behaviour:
// - Counting, listing and opening see only devices whose image carries one
//   of FTDI's standard pairs or the pair FT_SetVIDPID set in this process
//   (usb_id_filter.h); FTDI_BENCH_ANY_VID_PID turns that off. A handle stays
//   valid when programming gives its device another pair.
// - FT_EE_Read refuses a null text pointer with FT_INVALID_PARAMETER.
// - FT_EE_Program with a null or empty serial number programs a serial
//   made up from the manufacturer ID and the time (GeneratedSerialNumber).
//
// Families: every chip type is a row of the family table, read, programmed
// and refused through eeprom/chip_image.h with the statuses the
// libftdi1-based library gives: an external EEPROM of a later family that
// holds no configuration (blank, erased) FT_EEPROM_NOT_PROGRAMMED, none fitted
// FT_EEPROM_NOT_PRESENT, texts over the record's limits FT_INVALID_PARAMETER,
// texts over the string area FT_OTHER_ERROR, each with the image untouched;
// FT_EE_UASize FT_NOT_SUPPORTED where no public source gives FTDI's figure.
// A multi-port chip is listed once per channel, and every channel reaches
// its one EEPROM.
//
// Rules common to all calls:
// - A null, closed or unknown handle gives FT_INVALID_HANDLE; a handle of a
//   device detached since gives FT_IO_ERROR (FT_Close still closes it).
// - A fault set on the bench is checked after the handle: the faulted call
//   returns the fault's status and does nothing else. A stall set on the
//   bench (device_history.h) is checked just before the fault.
// - A successful FT_EE_Program adds the serial number to the device's
//   history (device_history.h).
// - A null pointer where a result or record is due gives
//   FT_INVALID_PARAMETER.
// - A malformed bench reads as no device, with one line on stderr; a bench
//   file that fails in the middle of a call gives FT_IO_ERROR and one line.
// - FT_GetDeviceInfoList before any FT_CreateDeviceInfoList in this process
//   gives FT_DEVICE_LIST_NOT_READY.
//
// Variants: KALVANE_BENCH_WITHOUT_DEVICE_INFO_LIST leaves out
// FT_CreateDeviceInfoList and FT_GetDeviceInfoList;
// KALVANE_BENCH_WITHOUT_WAIT_COMM_EVENT leaves out FT_W32_WaitCommEvent;
// KALVANE_BENCH_WITH_WINDOWS_IDS lists every device, as FTDI's Windows
// library does, and leaves out FT_SetVIDPID and FT_GetVIDPID.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

#include "bench.h"
#include "device_history.h"
#include "eeprom/chip_image.h"
#include "eeprom/family_image.h"
#include "eeprom/program_data.h"
#include "ftdi/d2xx.h"
#include "handle_table.h"
#include "hub.h"
#include "library_support.h"
#include "text_format.h"
#include "usb_id_filter.h"

namespace ftdi_bench {
namespace {

HandleTable& Handles() {
    static HandleTable handles;
    return handles;
}

#ifndef KALVANE_BENCH_WITHOUT_DEVICE_INFO_LIST
// The device-info list as the last FT_CreateDeviceInfoList of this process
// saw it.
struct DeviceInfoSnapshot {
    std::mutex mutex;
    bool ready = false;
    std::vector<FT_DEVICE_LIST_INFO_NODE> nodes;
};

DeviceInfoSnapshot& Snapshot() {
    static DeviceInfoSnapshot snapshot;
    return snapshot;
}
#endif

// The serial-number and description buffers of FT_GetDeviceInfo and the
// device-info nodes.
constexpr std::size_t kSerialNumberSize = sizeof(FT_DEVICE_LIST_INFO_NODE::SerialNumber);
constexpr std::size_t kDescriptionSize = sizeof(FT_DEVICE_LIST_INFO_NODE::Description);

void CopyText(const std::string& text, char* buffer, std::size_t size) {
    if (buffer == nullptr) return;
    const std::size_t length = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

// Why an image cannot be read as the device's configuration, as the
// libraries over libftdi1 answer (eeprom::ReadRefusal):
// FT_EEPROM_NOT_PROGRAMMED for a memory that holds none (blank, none fitted),
// FT_EEPROM_READ_FAILED for one whose strings cannot be read or, in the
// shared layout, whose checksum does not match (a programming cut short:
// such a chip runs on its defaults); FT_OK otherwise. The bench's images of
// the FT232R layout are read whatever their checksum, as they always were.
FT_STATUS ReadStatus(const eeprom::ChipFamily& family, const eeprom::FamilyImage& image,
                     const eeprom::DecodedImage& decoded) {
    const FT_STATUS status = eeprom::ReadRefusal(family, image, decoded);
    if (status == FT_EEPROM_READ_FAILED && decoded.state == eeprom::ImageState::Programmed &&
        family.layout == eeprom::ImageLayout::Ft232r)
        return FT_OK;
    return status;
}

// The device's image as read, and its meaning in the family's layout.
struct DeviceImage {
    eeprom::FamilyImage image;
    eeprom::DecodedImage decoded;
    FT_STATUS status;  // ReadStatus
};

DeviceImage ReadDeviceImage(const Bench& bench, const Device& device) {
    const eeprom::ChipFamily& family = eeprom::Family(device.type);
    DeviceImage read{bench.ReadImageBytes(device), {}, FT_OK};
    read.decoded = eeprom::DecodeChipImage(family, read.image);
    read.status = ReadStatus(family, read.image, read.decoded);
    return read;
}

// What a device tells about itself over USB: its IDs and texts from a
// programmed image, the chip's own IDs and no texts from any other.
struct UsbIdentity {
    DWORD id;
    std::string serialNumber;
    std::string description;
};

// The identity in the form the hub keeps it (hub.h).
std::string EnumerationText(const UsbIdentity& identity) {
    return HexText(identity.id, 8) + "\t" + identity.serialNumber + "\t" + identity.description;
}

// The identity the device shows now: its image's, unless the hub keeps the
// one it enumerated with (hub.h).
UsbIdentity IdentityOf(const Bench& bench, const Device& device) {
    const Enumeration enumeration = ReadEnumeration(bench, device, NowMillis());
    if (enumeration.listedAs) {
        const std::string& text = *enumeration.listedAs;
        const std::size_t first = text.find('\t');
        const std::size_t second = text.find('\t', first + 1);
        if (first != std::string::npos && second != std::string::npos) {
            return {ParseNumber(text.substr(0, first)).value_or(0),
                    text.substr(first + 1, second - first - 1), text.substr(second + 1)};
        }
    }
    const DeviceImage read = ReadDeviceImage(bench, device);
    if (read.status != FT_OK) return {eeprom::UnprogrammedUsbId(device.type), "", ""};
    const eeprom::EepromContents& c = read.decoded.contents;
    return {static_cast<DWORD>(c.vendorId) << 16 | c.productId, c.serialNumber, c.description};
}

// One entry of the device list: a device, or one channel of a multi-port
// device, which FTDI's library lists once per channel.
struct ListedChannel {
    const Device* device;
    unsigned channel;
    unsigned channels;
};

std::vector<ListedChannel> ChannelsOf(const std::vector<Device>& devices) {
    std::vector<ListedChannel> entries;
    for (const Device& device : devices) {
        const unsigned channels = eeprom::Family(device.type).channels;
        for (unsigned channel = 0; channel < channels; ++channel)
            entries.push_back({&device, channel, channels});
    }
    return entries;
}

// A channel's location: the device's with the channel (1 for A, 2 for B...)
// as one more hex digit after it; a single-port device's own.
DWORD LocationOf(const ListedChannel& entry) {
    return entry.channels == 1 ? entry.device->location : entry.device->location << 4 | (entry.channel + 1);
}

// The identity as a channel shows it: the serial number with the channel's
// letter, the description with " A", " B"...
UsbIdentity ChannelIdentity(UsbIdentity identity, unsigned channel, unsigned channels) {
    if (channels == 1) return identity;
    const char letter = static_cast<char>('A' + channel);
    if (!identity.serialNumber.empty()) identity.serialNumber += letter;
    if (!identity.description.empty()) identity.description += std::string(" ") + letter;
    return identity;
}

#ifndef KALVANE_BENCH_WITH_WINDOWS_IDS
// The pair FT_SetVIDPID added in this process, if any.
struct AddedUsbId {
    std::mutex mutex;
    std::optional<DWORD> id;
};

AddedUsbId& Added() {
    static AddedUsbId added;
    return added;
}
#endif

// The bench of the environment with the devices this library lists: those
// with a listed USB ID (usb_id_filter.h), or all of them when the bench's
// switch is on or the library lists devices as the Windows one does.
AttachedBench ReadListedBench() {
    AttachedBench attached = ReadAttachedBench();
    // A device that re-enumerates is off the bus for a while.
    if (attached.bench && !Guarded(false, [&] {
            const std::int64_t now = NowMillis();
            auto offBus = [&](const Device& device) {
                return ReadEnumeration(*attached.bench, device, now).offBus;
            };
            attached.devices.erase(std::remove_if(attached.devices.begin(), attached.devices.end(), offBus),
                                   attached.devices.end());
            return true;
        }))
        attached = AttachedBench{};
#ifndef KALVANE_BENCH_WITH_WINDOWS_IDS
    if (!attached.bench || ListsEveryUsbId()) return attached;
    std::optional<DWORD> added;
    {
        std::lock_guard<std::mutex> guard(Added().mutex);
        added = Added().id;
    }
    const bool readable = Guarded(false, [&] {
        const Bench& bench = *attached.bench;
        auto unlisted = [&](const Device& device) { return !IsListed(IdentityOf(bench, device).id, added); };
        attached.devices.erase(std::remove_if(attached.devices.begin(), attached.devices.end(), unlisted),
                               attached.devices.end());
        return true;
    });
    if (!readable) attached = AttachedBench{};
#endif
    return attached;
}

// Runs `body(bench, device)` for the device that `handle` is open on, after
// the handle and fault checks.
template <typename Body>
FT_STATUS OnDevice(FT_HANDLE handle, const char* entryPoint, Body body) {
    const std::optional<OpenDevice> open = Handles().Find(handle);
    if (!open) return FT_INVALID_HANDLE;
    return Guarded(FT_IO_ERROR, [&]() -> FT_STATUS {
        Bench bench(open->benchFolder);
        const std::optional<Device> device = bench.FindDevice(open->deviceId);
        if (!device) return FT_IO_ERROR;
        StallIfAsked(bench, *device, entryPoint);
        if (const std::optional<FT_STATUS> fault = bench.TakeDeviceFault(*device, entryPoint)) return *fault;
        return body(bench, *device);
    });
}

FT_STATUS Unsupported(FT_HANDLE handle, const char* entryPoint) {
    return OnDevice(handle, entryPoint, [](Bench&, const Device&) -> FT_STATUS { return FT_NOT_SUPPORTED; });
}

// The W32 entry points report failure as FALSE.
BOOL UnsupportedW32(FT_HANDLE handle, const char* entryPoint) {
    Unsupported(handle, entryPoint);
    return 0;
}

// Opens the first entry of the environment's bench's device list that
// `matches`.
template <typename Matches>
FT_STATUS OpenFirst(const char* entryPoint, FT_HANDLE* handle, Matches matches) {
    if (handle == nullptr) return FT_INVALID_PARAMETER;
    AttachedBench attached = ReadListedBench();
    return Guarded(FT_IO_ERROR, [&]() -> FT_STATUS {
        const std::vector<ListedChannel> entries = ChannelsOf(attached.devices);
        for (std::size_t index = 0; index < entries.size(); ++index) {
            const Device& device = *entries[index].device;
            if (!matches(*attached.bench, entries[index], index)) continue;
            Bench& bench = *attached.bench;
            StallIfAsked(bench, device, entryPoint);
            if (const std::optional<FT_STATUS> fault = bench.TakeDeviceFault(device, entryPoint))
                return *fault;
            const FT_HANDLE opened = Handles().NewHandle();
            if (!bench.RegisterOpenHandle(device, reinterpret_cast<std::uintptr_t>(opened))) {
                return FT_DEVICE_NOT_OPENED;
            }
            Handles().Add(opened, OpenDevice{bench.Folder(), device.id, entries[index].channel});
            *handle = opened;
            return FT_OK;
        }
        return FT_DEVICE_NOT_FOUND;
    });
}

// Takes the hub's write time for `words` words (hub.h). Returns nullopt
// when the device stayed on the bus, or the words written when it was
// pulled meanwhile (a detached device: nothing to keep).
std::optional<std::size_t> PulledWhileWriting(const Bench& bench, const Device& device, std::size_t words) {
    const unsigned perWord = ReadHubSettings(bench).writeMicrosPerWord;
    if (perWord == 0) return std::nullopt;
    constexpr auto kLookEvery = std::chrono::milliseconds(5);
    const auto start = std::chrono::steady_clock::now();
    auto lastLook = start;
    for (std::size_t written = 0; written < words; ++written) {
        std::this_thread::sleep_until(start + std::chrono::microseconds(perWord) * (written + 1));
        if (std::chrono::steady_clock::now() - lastLook < kLookEvery && written + 1 < words) continue;
        lastLook = std::chrono::steady_clock::now();
        if (!bench.FindDevice(device.id)) {
            if (bench.IsPulled(device.id)) return written;
            throw BenchError("device " + std::to_string(device.id) + " detached while it was written");
        }
    }
    return std::nullopt;
}

// The length of the manufacturer ID the device was last programmed with,
// which FTDI's user-area size counts but the EEPROM does not hold; the usual
// length for a device never programmed on this bench.
std::size_t ProgrammedManufacturerIdLength(const Bench& bench, const Device& device) {
    const std::optional<ProgramRecord> record = bench.LastRecord(device);
    if (!record || !record->manufacturerId) return eeprom::kUsualManufacturerIdLength;
    return record->manufacturerId->size();
}

}  // namespace
}  // namespace ftdi_bench

using namespace ftdi_bench;

KALVANE_BENCH_EXPORT FT_STATUS WINAPI FT_Open(int deviceNumber, FT_HANDLE* handle) {
    return OpenFirst("FT_Open", handle, [&](const Bench&, const ListedChannel&, std::size_t index) {
        return deviceNumber >= 0 && index == static_cast<std::size_t>(deviceNumber);
    });
}

KALVANE_BENCH_EXPORT FT_STATUS WINAPI FT_OpenEx(void* arg1, DWORD flags, FT_HANDLE* handle) {
    switch (flags) {
        case FT_OPEN_BY_LOCATION: {
            const DWORD location = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(arg1));
            return OpenFirst("FT_OpenEx", handle, [&](const Bench&, const ListedChannel& entry, std::size_t) {
                return LocationOf(entry) == location;
            });
        }
        case FT_OPEN_BY_SERIAL_NUMBER:
        case FT_OPEN_BY_DESCRIPTION: {
            if (arg1 == nullptr) return FT_INVALID_PARAMETER;
            const std::string wanted = static_cast<const char*>(arg1);
            return OpenFirst(
                "FT_OpenEx", handle, [&](const Bench& bench, const ListedChannel& entry, std::size_t) {
                    const UsbIdentity identity =
                        ChannelIdentity(IdentityOf(bench, *entry.device), entry.channel, entry.channels);
                    return (flags == FT_OPEN_BY_SERIAL_NUMBER ? identity.serialNumber
                                                              : identity.description) == wanted;
                });
        }
        default:
            return FT_INVALID_PARAMETER;
    }
}

KALVANE_BENCH_EXPORT FT_STATUS WINAPI FT_ListDevices(void* arg1, void* /*arg2*/, DWORD flags) {
    if ((flags & FT_LIST_NUMBER_ONLY) == 0) return FT_NOT_SUPPORTED;
    if (arg1 == nullptr) return FT_INVALID_PARAMETER;
    AttachedBench attached = ReadListedBench();
    return Guarded(FT_IO_ERROR, [&]() -> FT_STATUS {
        // A faulted call still writes the count, so that a caller who
        // ignores the status is caught by the devices it would then see.
        *static_cast<DWORD*>(arg1) = static_cast<DWORD>(ChannelsOf(attached.devices).size());
        if (attached.bench) {
            if (const std::optional<FT_STATUS> fault = attached.bench->TakeBenchFault("FT_ListDevices"))
                return *fault;
        }
        return FT_OK;
    });
}

#ifndef KALVANE_BENCH_WITHOUT_DEVICE_INFO_LIST
KALVANE_BENCH_EXPORT FT_STATUS WINAPI FT_CreateDeviceInfoList(DWORD* numDevs) {
    if (numDevs == nullptr) return FT_INVALID_PARAMETER;
    AttachedBench attached = ReadListedBench();
    return Guarded(FT_IO_ERROR, [&]() -> FT_STATUS {
        if (attached.bench) {
            if (const std::optional<FT_STATUS> fault =
                    attached.bench->TakeBenchFault("FT_CreateDeviceInfoList")) {
                return *fault;
            }
        }
        std::vector<FT_DEVICE_LIST_INFO_NODE> nodes;
        for (const ListedChannel& entry : ChannelsOf(attached.devices)) {
            const Device& device = *entry.device;
            const UsbIdentity identity =
                ChannelIdentity(IdentityOf(*attached.bench, device), entry.channel, entry.channels);
            FT_DEVICE_LIST_INFO_NODE node{};
            node.ftHandle = Handles().HandleOf(attached.bench->Folder(), device.id);
            // A handle is open on one channel of a multi-port device.
            const std::optional<OpenDevice> open = Handles().Find(node.ftHandle);
            if (open && open->channel != entry.channel) node.ftHandle = nullptr;
            node.Flags = node.ftHandle != nullptr ? 1 : 0;
            node.Type = static_cast<ULONG>(device.type);
            node.ID = identity.id;
            node.LocId = LocationOf(entry);
            CopyText(identity.serialNumber, node.SerialNumber, kSerialNumberSize);
            CopyText(identity.description, node.Description, kDescriptionSize);
            nodes.push_back(node);
        }
        DeviceInfoSnapshot& snapshot = Snapshot();
        std::lock_guard<std::mutex> guard(snapshot.mutex);
        snapshot.nodes = std::move(nodes);
        snapshot.ready = true;
        *numDevs = static_cast<DWORD>(snapshot.nodes.size());
        return FT_OK;
    });
}

KALVANE_BENCH_EXPORT FT_STATUS WINAPI FT_GetDeviceInfoList(FT_DEVICE_LIST_INFO_NODE* dest, DWORD* numDevs) {
    if (dest == nullptr || numDevs == nullptr) return FT_INVALID_PARAMETER;
    std::optional<Bench> bench = Bench::FromEnvironment();
    return Guarded(FT_IO_ERROR, [&]() -> FT_STATUS {
        if (bench) {
            if (const std::optional<FT_STATUS> fault = bench->TakeBenchFault("FT_GetDeviceInfoList")) {
                return *fault;
            }
        }
        DeviceInfoSnapshot& snapshot = Snapshot();
        std::lock_guard<std::mutex> guard(snapshot.mutex);
        if (!snapshot.ready) return FT_DEVICE_LIST_NOT_READY;
        std::copy(snapshot.nodes.begin(), snapshot.nodes.end(), dest);
        *numDevs = static_cast<DWORD>(snapshot.nodes.size());
        return FT_OK;
    });
}
#else
// Left out of this variant; declared for the signature check below only.
extern "C" FT_STATUS WINAPI FT_CreateDeviceInfoList(DWORD* numDevs);
extern "C" FT_STATUS WINAPI FT_GetDeviceInfoList(FT_DEVICE_LIST_INFO_NODE* dest, DWORD* numDevs);
#endif

KALVANE_BENCH_EXPORT FT_STATUS WINAPI FT_Close(FT_HANDLE handle) {
    const std::optional<OpenDevice> open = Handles().Find(handle);
    if (!open) return FT_INVALID_HANDLE;
    Bench bench(open->benchFolder);
    // The handle of a detached device still closes, and so does one on a
    // bench that has gone bad since.
    const std::optional<FT_STATUS> fault =
        Guarded(std::optional<FT_STATUS>{}, [&]() -> std::optional<FT_STATUS> {
            const std::optional<Device> device = bench.FindDevice(open->deviceId);
            if (!device) return std::nullopt;
            StallIfAsked(bench, *device, "FT_Close");
            return bench.TakeDeviceFault(*device, "FT_Close");
        });
    if (fault) return *fault;
    Handles().Remove(handle);
    bench.UnregisterHandle(reinterpret_cast<std::uintptr_t>(handle));
    Guarded(false, [&] {
        if (const std::optional<Device> device = bench.FindDevice(open->deviceId))
            NoteClosed(bench, *device, NowMillis());
        return true;
    });
    return FT_OK;
}

KALVANE_BENCH_EXPORT FT_STATUS WINAPI FT_EE_Program(FT_HANDLE handle, FT_PROGRAM_DATA* data) {
    return OnDevice(handle, "FT_EE_Program", [&](Bench& bench, const Device& device) -> FT_STATUS {
        if (data == nullptr) return FT_INVALID_PARAMETER;
        bench.StoreRecord(device, CaptureRecord(*data));
        const eeprom::ChipFamily& family = eeprom::Family(device.type);
        const eeprom::EepromContents contents =
            eeprom::ContentsToProgram(device.type, *data, std::time(nullptr));
        const eeprom::FamilyImage current = bench.ReadImageBytes(device);
        if (current.empty()) return FT_EEPROM_NOT_PRESENT;
        if (const FT_STATUS refusal =
                eeprom::ChipRefusal(family, current, contents, eeprom::ManufacturerIdLength(*data));
            refusal != FT_OK) {
            return refusal;
        }
        const eeprom::FamilyImage programmed = eeprom::ProgramChipImage(family, current, contents);
        const std::string enumeratedAs = EnumerationText(IdentityOf(bench, device));
        if (const std::optional<std::size_t> wordsWritten =
                PulledWhileWriting(bench, device, programmed.size() / 2)) {
            // The words written so far stay on the board; the rest are old.
            eeprom::FamilyImage cut = current;
            std::copy_n(programmed.begin(), 2 * *wordsWritten, cut.begin());
            bench.WriteImageBytes(device, cut);
            return FT_IO_ERROR;
        }
        bench.WriteImageBytes(device, programmed);
        NoteProgrammed(bench, device, enumeratedAs);
        AppendHistory(bench, device, contents.serialNumber);
        StallIfAsked(bench, device, kProgramWrittenStall);
        return FT_OK;
    });
}

KALVANE_BENCH_EXPORT FT_STATUS WINAPI FT_EE_Read(FT_HANDLE handle, FT_PROGRAM_DATA* data) {
    return OnDevice(handle, "FT_EE_Read", [&](Bench& bench, const Device& device) -> FT_STATUS {
        if (data == nullptr || data->Manufacturer == nullptr || data->ManufacturerId == nullptr ||
            data->Description == nullptr || data->SerialNumber == nullptr) {
            return FT_INVALID_PARAMETER;
        }
        const DeviceImage read = ReadDeviceImage(bench, device);
        if (read.status != FT_OK) return read.status;
        eeprom::FillProgramData(device.type, read.decoded.contents, *data);
        return FT_OK;
    });
}

KALVANE_BENCH_EXPORT FT_STATUS WINAPI FT_EE_UASize(FT_HANDLE handle, DWORD* size) {
    return OnDevice(handle, "FT_EE_UASize", [&](Bench& bench, const Device& device) -> FT_STATUS {
        if (size == nullptr) return FT_INVALID_PARAMETER;
        const DeviceImage read = ReadDeviceImage(bench, device);
        if (read.status != FT_OK) return read.status;
        return eeprom::FamilyUserAreaSize(eeprom::Family(device.type), read.image.size(),
                                          read.decoded.contents,
                                          ProgrammedManufacturerIdLength(bench, device), *size);
    });
}

KALVANE_BENCH_EXPORT FT_STATUS WINAPI FT_GetDeviceInfo(FT_HANDLE handle, FT_DEVICE* type, DWORD* id,
                                                       char* serialNumber, char* description,
                                                       void* /*dummy*/) {
    const std::optional<OpenDevice> open = Handles().Find(handle);
    return OnDevice(handle, "FT_GetDeviceInfo", [&](Bench& bench, const Device& device) -> FT_STATUS {
        const UsbIdentity identity =
            ChannelIdentity(IdentityOf(bench, device), open->channel, eeprom::Family(device.type).channels);
        if (type != nullptr) *type = static_cast<FT_DEVICE>(device.type);
        if (id != nullptr) *id = identity.id;
        CopyText(identity.serialNumber, serialNumber, kSerialNumberSize);
        CopyText(identity.description, description, kDescriptionSize);
        return FT_OK;
    });
}

#ifndef KALVANE_BENCH_WITH_WINDOWS_IDS
// Adds one pair to FTDI's standard ones; a later call replaces it.
KALVANE_BENCH_EXPORT FT_STATUS WINAPI FT_SetVIDPID(DWORD vendorId, DWORD productId) {
    std::lock_guard<std::mutex> guard(Added().mutex);
    Added().id = UsbId(vendorId, productId);
    return FT_OK;
}

// The pair FT_SetVIDPID added; 0 and 0 while none has been added.
KALVANE_BENCH_EXPORT FT_STATUS WINAPI FT_GetVIDPID(DWORD* vendorId, DWORD* productId) {
    if (vendorId == nullptr || productId == nullptr) return FT_INVALID_PARAMETER;
    std::lock_guard<std::mutex> guard(Added().mutex);
    const DWORD id = Added().id.value_or(0);
    *vendorId = id >> 16;
    *productId = id & 0xFFFF;
    return FT_OK;
}

#define KALVANE_BENCH_CHECK_SIGNATURE(name, result, params) \
    static_assert(std::is_same_v<decltype(&::name), PFN_##name>, #name " has the wrong signature");
KALVANE_D2XX_UNIX_ENTRY_POINTS(KALVANE_BENCH_CHECK_SIGNATURE)
#undef KALVANE_BENCH_CHECK_SIGNATURE
#endif

// Entry points the tool never calls: NAME with PARAMS, whose first is the
// handle, fails as not supported (FT_NOT_SUPPORTED, or FALSE for a W32 call).
// NOLINTBEGIN(bugprone-macro-parentheses): `params` is a parameter list
#define KALVANE_BENCH_UNSUPPORTED(name, params)         \
    KALVANE_BENCH_EXPORT FT_STATUS WINAPI name params { \
        return Unsupported(handle, #name);              \
    }
#define KALVANE_BENCH_UNSUPPORTED_W32(name, params) \
    KALVANE_BENCH_EXPORT BOOL WINAPI name params {  \
        return UnsupportedW32(handle, #name);       \
    }
// NOLINTEND(bugprone-macro-parentheses)

KALVANE_BENCH_UNSUPPORTED(FT_Read, (FT_HANDLE handle, void*, DWORD, DWORD*))
KALVANE_BENCH_UNSUPPORTED(FT_Write, (FT_HANDLE handle, void*, DWORD, DWORD*))
KALVANE_BENCH_UNSUPPORTED(FT_IoCtl,
                          (FT_HANDLE handle, DWORD, void*, DWORD, void*, DWORD, DWORD*, FT_OVERLAPPED*))
KALVANE_BENCH_UNSUPPORTED(FT_SetBaudRate, (FT_HANDLE handle, ULONG))
KALVANE_BENCH_UNSUPPORTED(FT_SetDivisor, (FT_HANDLE handle, USHORT))
KALVANE_BENCH_UNSUPPORTED(FT_SetDataCharacteristics, (FT_HANDLE handle, UCHAR, UCHAR, UCHAR))
KALVANE_BENCH_UNSUPPORTED(FT_SetFlowControl, (FT_HANDLE handle, USHORT, UCHAR, UCHAR))
KALVANE_BENCH_UNSUPPORTED(FT_ResetDevice, (FT_HANDLE handle))
KALVANE_BENCH_UNSUPPORTED(FT_SetDtr, (FT_HANDLE handle))
KALVANE_BENCH_UNSUPPORTED(FT_ClrDtr, (FT_HANDLE handle))
KALVANE_BENCH_UNSUPPORTED(FT_SetRts, (FT_HANDLE handle))
KALVANE_BENCH_UNSUPPORTED(FT_ClrRts, (FT_HANDLE handle))
KALVANE_BENCH_UNSUPPORTED(FT_GetModemStatus, (FT_HANDLE handle, ULONG*))
KALVANE_BENCH_UNSUPPORTED(FT_SetChars, (FT_HANDLE handle, UCHAR, UCHAR, UCHAR, UCHAR))
KALVANE_BENCH_UNSUPPORTED(FT_Purge, (FT_HANDLE handle, ULONG))
KALVANE_BENCH_UNSUPPORTED(FT_SetTimeouts, (FT_HANDLE handle, ULONG, ULONG))
KALVANE_BENCH_UNSUPPORTED(FT_GetQueueStatus, (FT_HANDLE handle, DWORD*))
KALVANE_BENCH_UNSUPPORTED(FT_SetEventNotification, (FT_HANDLE handle, DWORD, void*))
KALVANE_BENCH_UNSUPPORTED(FT_GetStatus, (FT_HANDLE handle, DWORD*, DWORD*, DWORD*))
KALVANE_BENCH_UNSUPPORTED(FT_SetBreakOn, (FT_HANDLE handle))
KALVANE_BENCH_UNSUPPORTED(FT_SetBreakOff, (FT_HANDLE handle))
KALVANE_BENCH_UNSUPPORTED(FT_SetWaitMask, (FT_HANDLE handle, DWORD))
KALVANE_BENCH_UNSUPPORTED(FT_WaitOnMask, (FT_HANDLE handle, DWORD*))
KALVANE_BENCH_UNSUPPORTED(FT_GetEventStatus, (FT_HANDLE handle, DWORD*))
KALVANE_BENCH_UNSUPPORTED(FT_ReadEE, (FT_HANDLE handle, DWORD, WORD*))
KALVANE_BENCH_UNSUPPORTED(FT_WriteEE, (FT_HANDLE handle, DWORD, WORD))
KALVANE_BENCH_UNSUPPORTED(FT_EraseEE, (FT_HANDLE handle))
KALVANE_BENCH_UNSUPPORTED(FT_EE_UAWrite, (FT_HANDLE handle, UCHAR*, DWORD))
KALVANE_BENCH_UNSUPPORTED(FT_EE_UARead, (FT_HANDLE handle, UCHAR*, DWORD, DWORD*))
KALVANE_BENCH_UNSUPPORTED(FT_SetLatencyTimer, (FT_HANDLE handle, UCHAR))
KALVANE_BENCH_UNSUPPORTED(FT_GetLatencyTimer, (FT_HANDLE handle, UCHAR*))
KALVANE_BENCH_UNSUPPORTED(FT_SetBitMode, (FT_HANDLE handle, UCHAR, UCHAR))
KALVANE_BENCH_UNSUPPORTED(FT_GetBitMode, (FT_HANDLE handle, UCHAR*))
KALVANE_BENCH_UNSUPPORTED(FT_SetUSBParameters, (FT_HANDLE handle, ULONG, ULONG))

KALVANE_BENCH_EXPORT FT_HANDLE WINAPI FT_W32_CreateFile(const char*, DWORD, DWORD, FT_SECURITY_ATTRIBUTES*,
                                                        DWORD, DWORD, void*) {
    // INVALID_HANDLE_VALUE: the device cannot be opened this way.
    return reinterpret_cast<FT_HANDLE>(~std::uintptr_t{0});
}
KALVANE_BENCH_UNSUPPORTED_W32(FT_W32_CloseHandle, (FT_HANDLE handle))
KALVANE_BENCH_UNSUPPORTED_W32(FT_W32_ReadFile, (FT_HANDLE handle, void*, DWORD, DWORD*, FT_OVERLAPPED*))
KALVANE_BENCH_UNSUPPORTED_W32(FT_W32_WriteFile, (FT_HANDLE handle, void*, DWORD, DWORD*, FT_OVERLAPPED*))
// The error of the last W32 call on the handle: every one fails as not
// supported, or for the handle.
KALVANE_BENCH_EXPORT DWORD WINAPI FT_W32_GetLastError(FT_HANDLE handle) {
    return Unsupported(handle, "FT_W32_GetLastError");
}
KALVANE_BENCH_UNSUPPORTED_W32(FT_W32_GetOverlappedResult, (FT_HANDLE handle, FT_OVERLAPPED*, DWORD*, BOOL))
KALVANE_BENCH_UNSUPPORTED_W32(FT_W32_ClearCommBreak, (FT_HANDLE handle))
KALVANE_BENCH_UNSUPPORTED_W32(FT_W32_ClearCommError, (FT_HANDLE handle, DWORD*, FTCOMSTAT*))
KALVANE_BENCH_UNSUPPORTED_W32(FT_W32_EscapeCommFunction, (FT_HANDLE handle, DWORD))
KALVANE_BENCH_UNSUPPORTED_W32(FT_W32_GetCommModemStatus, (FT_HANDLE handle, DWORD*))
KALVANE_BENCH_UNSUPPORTED_W32(FT_W32_GetCommState, (FT_HANDLE handle, FTDCB*))
KALVANE_BENCH_UNSUPPORTED_W32(FT_W32_GetCommTimeouts, (FT_HANDLE handle, FTTIMEOUTS*))
KALVANE_BENCH_UNSUPPORTED_W32(FT_W32_PurgeComm, (FT_HANDLE handle, DWORD))
KALVANE_BENCH_UNSUPPORTED_W32(FT_W32_SetCommBreak, (FT_HANDLE handle))
KALVANE_BENCH_UNSUPPORTED_W32(FT_W32_SetCommMask, (FT_HANDLE handle, ULONG))
KALVANE_BENCH_UNSUPPORTED_W32(FT_W32_SetCommState, (FT_HANDLE handle, FTDCB*))
KALVANE_BENCH_UNSUPPORTED_W32(FT_W32_SetCommTimeouts, (FT_HANDLE handle, FTTIMEOUTS*))
KALVANE_BENCH_UNSUPPORTED_W32(FT_W32_SetupComm, (FT_HANDLE handle, DWORD, DWORD))
#ifndef KALVANE_BENCH_WITHOUT_WAIT_COMM_EVENT
KALVANE_BENCH_UNSUPPORTED_W32(FT_W32_WaitCommEvent, (FT_HANDLE handle, ULONG*, FT_OVERLAPPED*))
#else
// Left out of this variant; declared for the signature check below only.
extern "C" BOOL WINAPI FT_W32_WaitCommEvent(FT_HANDLE handle, ULONG* event, FT_OVERLAPPED* overlapped);
#endif
#undef KALVANE_BENCH_UNSUPPORTED_W32
#undef KALVANE_BENCH_UNSUPPORTED

// Every definition above has the signature that the declarations give.
#define KALVANE_BENCH_CHECK_SIGNATURE(name, result, params) \
    static_assert(std::is_same_v<decltype(&::name), PFN_##name>, #name " has the wrong signature");
KALVANE_D2XX_ENTRY_POINTS(KALVANE_BENCH_CHECK_SIGNATURE)
#undef KALVANE_BENCH_CHECK_SIGNATURE
