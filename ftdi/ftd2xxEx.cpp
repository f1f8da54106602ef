#include "ftdi/ftd2xxEx.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

namespace {

TModuleHandle AllBitsSet() {
    return reinterpret_cast<TModuleHandle>(~std::uintptr_t{0});
}

}  // namespace

const TModuleHandle NOT_LOADED = AllBitsSet();
TModuleHandle Ftd2xxModule = AllBitsSet();
TModuleHandle ChipIdModule = AllBitsSet();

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
bool ResolveD2xxEntryPoints(TModuleHandle module) {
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
    if (Ftd2xxModule != NOT_LOADED) return FTD2XX_BOUND;
    TModuleHandle module = platform::LoadLibraryByName(KALVANE_D2XX_LIBRARY_NAME);
    if (module == nullptr) {
        Ftd2xxModule = NOT_LOADED;
        return FTD2XX_LIBRARY_NOT_FOUND;
    }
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

TModuleHandle Ftd2xxHandle() {
    return Ftd2xxModule;
}

DWORD AttachedDeviceCount() {
    if (Ftd2xxHandle() == NOT_LOADED) return 0;
    DWORD count = 0;
    if (FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY) != FT_OK) return 0;
    return count;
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
    static const std::array<const char*, 19> names = {
        "FT_OK",
        "FT_INVALID_HANDLE",
        "FT_DEVICE_NOT_FOUND",
        "FT_DEVICE_NOT_OPENED",
        "FT_IO_ERROR",
        "FT_INSUFFICIENT_RESOURCES",
        "FT_INVALID_PARAMETER",
        "FT_INVALID_BAUD_RATE",
        "FT_DEVICE_NOT_OPENED_FOR_ERASE",
        "FT_DEVICE_NOT_OPENED_FOR_WRITE",
        "FT_FAILED_TO_WRITE_DEVICE",
        "FT_EEPROM_READ_FAILED",
        "FT_EEPROM_WRITE_FAILED",
        "FT_EEPROM_ERASE_FAILED",
        "FT_EEPROM_NOT_PRESENT",
        "FT_EEPROM_NOT_PROGRAMMED",
        "FT_INVALID_ARGS",
        "FT_NOT_SUPPORTED",
        "FT_OTHER_ERROR",
    };
    if (status < 0 || static_cast<std::size_t>(status) >= names.size()) return "NEVIM";
    return names[static_cast<std::uint8_t>(status)];
}

void UnloadChipIdLibrary() {
    if (ChipIdModule != NOT_LOADED) {
        if (FTID_Destructor != nullptr) FTID_Destructor();
        platform::FreeLibraryModule(ChipIdModule);
    }
    ChipIdModule = NOT_LOADED;
}

void FinalizeDriverUnit() {
    UnloadFtd2xx();
    UnloadChipIdLibrary();
}
