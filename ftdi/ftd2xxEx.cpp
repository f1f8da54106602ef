/*
 * Keeps the driver's state in plain globals: two module handles, one function pointer per entry
 * point and the chosen location. LoadFtd2xx fills the D2XX pointers; from then on the module
 * handle tells whether the library is still there, because unloading resets the handle alone. The
 * device queries build on each other: AttachedDevices reads the library's list, AttachedChips
 * groups its entries by chip, and AttachedDeviceCount picks the result that fits the chosen
 * location. A static object frees whatever is still loaded at program end.
 */
#include "ftdi/ftd2xxEx.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>

namespace kalvane {

namespace {

// The complement of a pointer-wide zero sets every bit whatever the pointer size: 0xFFFFFFFF with
// 32 bits, sixteen F digits with 64.
ModuleHandle AllBitsSet() {
    return reinterpret_cast<ModuleHandle>(~std::uintptr_t{0});
}

}  // namespace

const ModuleHandle NOT_LOADED = AllBitsSet();
ModuleHandle Ftd2xxModule = AllBitsSet();
ModuleHandle ChipIdModule = AllBitsSet();

// Expands once per list entry, so an entry FT_Open becomes a variable FT_Open of type PFN_FT_Open
// that starts as nullptr.
#define KALVANE_DEFINE_ENTRY_POINT(name, result, params) PFN_##name name = nullptr;
KALVANE_D2XX_ENTRY_POINTS(KALVANE_DEFINE_ENTRY_POINT)
KALVANE_FTID_ENTRY_POINTS(KALVANE_DEFINE_ENTRY_POINT)
#undef KALVANE_DEFINE_ENTRY_POINT
PFN_FT_SetVIDPID FT_SetVIDPID = nullptr;
PFN_FTID_Destructor FTID_Destructor = nullptr;

namespace {

// Whether the binding may go on without `name`: the device-info list is
// needed only for the chip ID, which checks for it before use.
bool MayBeMissing(const char* name) {
    return std::strcmp(name, "FT_CreateDeviceInfoList") == 0 ||
           std::strcmp(name, "FT_GetDeviceInfoList") == 0;
}

// Resolves every D2XX name in order; false when a name that must be present
// is missing.
bool ResolveD2xxEntryPoints(ModuleHandle module) {
    // Drops to false at the first required name that is missing and stays so; the remaining names
    // are still looked up.
    bool complete = true;
// NOLINTBEGIN(bugprone-macro-parentheses): `name` is an identifier
#define KALVANE_RESOLVE_ENTRY_POINT(name, result, params)                        \
    name = reinterpret_cast<PFN_##name>(platform::ResolveSymbol(module, #name)); \
    if (name == nullptr && !MayBeMissing(#name)) complete = false;
    // NOLINTEND(bugprone-macro-parentheses)
    KALVANE_D2XX_ENTRY_POINTS(KALVANE_RESOLVE_ENTRY_POINT)
#undef KALVANE_RESOLVE_ENTRY_POINT
    FT_SetVIDPID = reinterpret_cast<PFN_FT_SetVIDPID>(platform::ResolveSymbol(module, "FT_SetVIDPID"));
    return complete;
}

// Frees both libraries when the program ends.
struct DriverUnitFinalization {
    ~DriverUnitFinalization() { FinalizeDriverUnit(); }
} driverUnitFinalization;

}  // namespace

int LoadFtd2xx() {
    // A second call must stop here, or the handle of the first load would be overwritten and never
    // freed.
    if (Ftd2xxModule != NOT_LOADED) return FTD2XX_BOUND;
    ModuleHandle module = platform::LoadLibraryByName(KALVANE_D2XX_LIBRARY_NAME);
    // The loader reports failure as null, which is turned into NOT_LOADED so that one comparison
    // is enough everywhere else.
    if (module == nullptr) {
        Ftd2xxModule = NOT_LOADED;
        return FTD2XX_LIBRARY_NOT_FOUND;
    }
    // Stored before the names are resolved, because UnloadFtd2xx below frees the library through
    // this variable.
    Ftd2xxModule = module;
    if (!ResolveD2xxEntryPoints(module)) {
        UnloadFtd2xx();
        return FTD2XX_ENTRY_POINT_MISSING;
    }
    return FTD2XX_BOUND;
}

void UnloadFtd2xx() {
    if (Ftd2xxModule != NOT_LOADED) platform::FreeLibraryModule(Ftd2xxModule);
    Ftd2xxModule = NOT_LOADED;
}

ModuleHandle Ftd2xxHandle() {
    return Ftd2xxModule;
}

namespace {

// The location ChooseDeviceLocation named; none by default.
std::optional<DWORD> chosenLocation;

}  // namespace

DWORD AttachedDeviceCount() {
    // Has to come before any call through a pointer: FT_ListDevices is null before the first load
    // and stale after an unload.
    if (Ftd2xxHandle() == NOT_LOADED) return 0;
    if (chosenLocation) {
        const std::vector<FT_DEVICE_LIST_INFO_NODE> devices = AttachedDevices();
        return static_cast<DWORD>(std::count_if(devices.begin(), devices.end(), [](const auto& device) {
            return device.LocId == *chosenLocation;
        }));
    }
    DWORD count = 0;
    if (FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY) != FT_OK) return 0;
    // With fewer than two entries there is nothing to fold, so the device-info list is not built.
    if (count < 2) return count;
    const std::vector<FT_DEVICE_LIST_INFO_NODE> devices = AttachedDevices();
    if (devices.size() != count) return count;
    // One dual-channel chip gives a count of 2 and two nodes here, which fold into 1.
    return static_cast<DWORD>(AttachedChips().size());
}

void ChooseDeviceLocation(DWORD location) {
    chosenLocation = location;
}

// Calls through the pointers without checking them, so the library must be bound first.
FT_STATUS OpenChosenDevice(FT_HANDLE* handle) {
    if (!chosenLocation) return FT_Open(0, handle);
    // D2XX takes the location ID in the pointer argument's place.
    return FT_OpenEx(reinterpret_cast<void*>(static_cast<std::uintptr_t>(*chosenLocation)),
                     FT_OPEN_BY_LOCATION, handle);
}

std::vector<FT_DEVICE_LIST_INFO_NODE> AttachedDevices() {
    if (Ftd2xxHandle() == NOT_LOADED || FT_CreateDeviceInfoList == nullptr || FT_GetDeviceInfoList == nullptr)
        return {};
    DWORD count = 0;
    if (FT_CreateDeviceInfoList(&count) != FT_OK || count == 0) return {};
    // Sized from the first call's count, since the second call fills the caller's array.
    std::vector<FT_DEVICE_LIST_INFO_NODE> devices(count);
    if (FT_GetDeviceInfoList(devices.data(), &count) != FT_OK) return {};
    // The second call may change count. The smaller of the two sizes is kept, so the list can
    // shrink but never gains nodes the library did not fill.
    devices.resize(std::min<std::size_t>(count, devices.size()));
    return devices;
}

namespace {

bool IsMultiPort(ULONG type) {
    return type == FT_DEVICE_2232C || type == FT_DEVICE_2232H || type == FT_DEVICE_4232H;
}

// The serial number without a channel letter at its end.
std::string SerialStem(const FT_DEVICE_LIST_INFO_NODE& node) {
    // The length is bounded by the field's size, so a serial number that fills it without a
    // terminating NUL is still read within the array.
    std::string serial(node.SerialNumber, strnlen(node.SerialNumber, sizeof node.SerialNumber));
    if (!serial.empty() && serial.back() >= 'A' && serial.back() <= 'D') serial.pop_back();
    return serial;
}

// The type test comes first, so single-port devices never match, even with equal serials. Two
// nodes of one dual-port type at locations 0x21 and 0x22 with serials J1A and J1B match: both
// locations shift to 0x2 and both stems are J1.
bool SameChip(const FT_DEVICE_LIST_INFO_NODE& first, const FT_DEVICE_LIST_INFO_NODE& other) {
    return IsMultiPort(first.Type) && other.Type == first.Type && first.LocId != 0 && other.LocId != 0 &&
           first.LocId >> 4 == other.LocId >> 4 && SerialStem(first) == SerialStem(other);
}

}  // namespace

std::vector<AttachedChip> AttachedChips() {
    const std::vector<FT_DEVICE_LIST_INFO_NODE> devices = AttachedDevices();
    std::vector<AttachedChip> chips;
    for (DWORD index = 0; index < devices.size(); ++index) {
        // Each node is compared with the first channel of every chip found so far, so the channels
        // of a chip need not stand next to each other in the list.
        const auto chip = std::find_if(chips.begin(), chips.end(), [&](const AttachedChip& known) {
            return SameChip(known.node, devices[index]);
        });
        if (chip != chips.end()) {
            ++chip->channels;
        } else {
            // The index is the position in the unfolded list. A single-port device followed by
            // both channels of a dual-port chip gives index 0 with one channel and index 1 with
            // two.
            chips.push_back({devices[index], index, 1});
        }
    }
    return chips;
}

bool IsFtdiStandardVidPid(std::uint16_t vendorId, std::uint16_t productId) {
    static constexpr std::uint16_t kStandardProductIds[] = {0x6001, 0x6010, 0x6011, 0x6014, 0x6015};
    return vendorId == 0x0403 && std::find(std::begin(kStandardProductIds), std::end(kStandardProductIds),
                                           productId) != std::end(kStandardProductIds);
}

void IncludeVidPid(std::uint16_t vendorId, std::uint16_t productId) {
    if (Ftd2xxHandle() == NOT_LOADED || FT_SetVIDPID == nullptr) return;
    if (IsFtdiStandardVidPid(vendorId, productId)) return;
    FT_SetVIDPID(vendorId, productId);
}

std::string FtStatusName(std::int8_t status) {
// Each name stands at its status value: the list gives both in the same order.
#define KALVANE_D2XX_STATUS_NAME(name) #name,
    static const std::array names = {KALVANE_D2XX_STATUSES(KALVANE_D2XX_STATUS_NAME)};
#undef KALVANE_D2XX_STATUS_NAME
    // The sign is tested before the cast, which would turn a negative status into a huge index. A
    // status of 200 narrowed to 8 bits arrives as -56 and ends here.
    if (status < 0 || static_cast<std::size_t>(status) >= names.size()) return "NEVIM";
    return names[static_cast<std::uint8_t>(status)];
}

void UnloadChipIdLibrary() {
    if (ChipIdModule != NOT_LOADED) {
        // The clean-up function lives in the library, so it must run before the library is freed.
        // The handle test around it keeps a second call from using the stale pointer.
        if (FTID_Destructor != nullptr) FTID_Destructor();
        platform::FreeLibraryModule(ChipIdModule);
    }
    ChipIdModule = NOT_LOADED;
}

void FinalizeDriverUnit() {
    UnloadFtd2xx();
    UnloadChipIdLibrary();
}

}  // namespace kalvane
