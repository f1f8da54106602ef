#include "ftdi/chip_id.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "ftdi/chip_id_file.h"
#include "ftdi/ftd2xxEx.h"
#include "md5/md5u.h"
#include "platform/checked_file.h"

namespace kalvane {

namespace {

// What every chip type but the FT232R reports: it has no factory chip ID.
constexpr DWORD kPlaceholderChipId = 0x12345678;

bool HasAcceptedDigest(const std::vector<unsigned char>& contents) {
    std::uint8_t digest[16]{};
    MD5Buffer(contents.data(), static_cast<std::uint32_t>(contents.size()), digest);
    return std::equal(std::begin(digest), std::end(digest), std::begin(ChipIdFileDigest));
}

// Resolves the three entry points; false, with every one of them null, when
// the library lacks any of them.
bool ResolveChipIdEntryPoints(ModuleHandle module) {
    bool complete = true;
// NOLINTBEGIN(bugprone-macro-parentheses): `name` is an identifier
#define KALVANE_RESOLVE_ENTRY_POINT(name, result, params)                        \
    name = reinterpret_cast<PFN_##name>(platform::ResolveSymbol(module, #name)); \
    complete = complete && name != nullptr;
    // NOLINTEND(bugprone-macro-parentheses)
    KALVANE_FTID_ENTRY_POINTS(KALVANE_RESOLVE_ENTRY_POINT)
#undef KALVANE_RESOLVE_ENTRY_POINT
    if (!complete) {
#define KALVANE_CLEAR_ENTRY_POINT(name, result, params) name = nullptr;
        KALVANE_FTID_ENTRY_POINTS(KALVANE_CLEAR_ENTRY_POINT)
#undef KALVANE_CLEAR_ENTRY_POINT
    }
    return complete;
}

// FTDI's Linux and macOS chip-ID libraries must be set up once before any
// other call and cleaned up before they are freed (UnloadChipIdLibrary).
void ConstructChipIdLibrary(ModuleHandle module) {
    FTID_Destructor =
        reinterpret_cast<PFN_FTID_Destructor>(platform::ResolveSymbol(module, "FTID_Destructor"));
    const auto constructor =
        reinterpret_cast<PFN_FTID_Constructor>(platform::ResolveSymbol(module, "FTID_Constructor"));
    if (constructor != nullptr) constructor();
}

// Builds the D2XX device-info list and fetches all its nodes into `nodes`,
// sized by the count the list was built with. False when either call fails.
bool FetchDeviceInfoList(std::vector<FT_DEVICE_LIST_INFO_NODE>& nodes) {
    DWORD count = 0;
    if (FT_CreateDeviceInfoList(&count) != FT_OK) return false;
    nodes.assign(count, FT_DEVICE_LIST_INFO_NODE{});
    if (count == 0) return true;
    DWORD fetched = count;
    if (FT_GetDeviceInfoList(nodes.data(), &fetched) != FT_OK) return false;
    nodes.resize(std::min(fetched, count));
    return true;
}

// Asks each of the chip-ID library's first `deviceCount` devices for its
// location and, where it is `location`, reads its chip ID into `chipId`.
// True when at least one device matched; with several, the last one's chip
// ID stays.
bool ReadChipIdAtLocation(DWORD location, DWORD deviceCount, DWORD& chipId) {
    bool found = false;
    for (DWORD index = 0; index < deviceCount; ++index) {
        DWORD deviceLocation = 0;
        FTID_GetDeviceLocationID(index, &deviceLocation);
        if (deviceLocation == location) {
            FTID_GetDeviceChipID(index, &chipId);
            found = true;
        }
    }
    return found;
}

// The index of the device-info node that carries `handle`. False when the
// list cannot be fetched or no node carries the handle.
bool FindOpenDevice(FT_HANDLE handle, std::size_t& index) {
    std::vector<FT_DEVICE_LIST_INFO_NODE> nodes;
    if (!FetchDeviceInfoList(nodes)) return false;
    const auto found = std::find_if(nodes.begin(), nodes.end(), [&](const FT_DEVICE_LIST_INFO_NODE& node) {
        return node.ftHandle == handle;
    });
    if (found == nodes.end()) return false;
    index = static_cast<std::size_t>(found - nodes.begin());
    return true;
}

// The USB location of the node at `index` of a freshly built list. False
// when the list cannot be fetched or has no such node.
bool LocationOfListedDevice(std::size_t index, DWORD& location) {
    std::vector<FT_DEVICE_LIST_INFO_NODE> nodes;
    if (!FetchDeviceInfoList(nodes) || index >= nodes.size()) return false;
    location = nodes[index].LocId;
    return true;
}

void* LocationArgument(DWORD location) {
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(location));
}

}  // namespace

bool LoadChipIdLibrary() {
    if (ChipIdModule != NOT_LOADED) return true;
    const platform::CheckedLibraryFile file(KALVANE_CHIPID_LIBRARY_NAME);
    if (file.Size() != ChipIdFileSize) return false;
    // The size is checked again on what was read: the file may have grown.
    const std::vector<unsigned char> contents = file.ReadAll();
    if (contents.size() != ChipIdFileSize || !HasAcceptedDigest(contents)) return false;

    const ModuleHandle module = file.LoadAsLibrary(contents);
    if (module == nullptr) {
        ChipIdModule = NOT_LOADED;
        return false;
    }
    // A library without one of the three names is not used at all.
    if (!ResolveChipIdEntryPoints(module)) {
        platform::FreeLibraryModule(module);
        ChipIdModule = NOT_LOADED;
        return false;
    }
    ChipIdModule = module;
    ConstructChipIdLibrary(module);
    return true;
}

std::string AcceptedChipIdFileText() {
    std::string digest;
    for (const std::uint8_t byte : ChipIdFileDigest) {
        static constexpr char kHex[] = "0123456789abcdef";
        digest += kHex[byte >> 4];
        digest += kHex[byte & 0x0F];
    }
    return std::string("kalvane: STORECHIPID accepts only the chip-ID library ") +
           KALVANE_CHIPID_LIBRARY_NAME + " of " + std::to_string(ChipIdFileSize) + " bytes with MD5 " +
           digest + (ChipIdFileIsBenchLibrary ? " (the simulated bench's library: a test build)" : "");
}

bool ReadChipId(FT_HANDLE& handle, DWORD& chipId) {
    chipId = 0;
    FT_DEVICE type = 0;
    if (FT_GetDeviceInfo(handle, &type, nullptr, nullptr, nullptr, nullptr) != FT_OK) return false;
    if (type != FT_DEVICE_232R) {
        chipId = kPlaceholderChipId;
        return true;
    }
    if (!LoadChipIdLibrary()) return false;
    if (FT_CreateDeviceInfoList == nullptr || FT_GetDeviceInfoList == nullptr) return false;

    std::size_t listIndex = 0;
    if (!FindOpenDevice(handle, listIndex)) return false;

    // The chip-ID library reaches the device only while D2XX has it closed.
    if (FT_Close(handle) != FT_OK) return false;
    handle = nullptr;

    // Closed, the device's node carries no handle any more: the list is built
    // afresh and the node at the same index gives the device's location.
    DWORD location = 0;
    if (!LocationOfListedDevice(listIndex, location)) return false;

    DWORD chipIdDevices = 0;
    if (FTID_GetNumDevices(&chipIdDevices) != 0) return false;
    bool result = ReadChipIdAtLocation(location, chipIdDevices, chipId);

    // Re-opened whether or not a chip ID was found, so the caller gets its
    // device back either way.
    if (FT_OpenEx(LocationArgument(location), FT_OPEN_BY_LOCATION, &handle) != FT_OK) result = false;
    return result;
}

}  // namespace kalvane
