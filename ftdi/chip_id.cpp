#include "ftdi/chip_id.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "ftdi/chip_id_file.h"
#include "ftdi/ftd2xxEx.h"
#include "md5/md5u.h"
#include "platform/checked_file.h"
#include "platform/platform_error.h"

namespace kalvane {

namespace {

// What every chip type but the FT232R reports: it has no factory chip ID.
constexpr DWORD kPlaceholderChipId = 0x12345678;
// What the chip-ID library's calls return when they succeed (FTID_SUCCESS).
constexpr FTID_STATUS kChipIdSuccess = 0;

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

// Asks each device the chip-ID library counts for its location and, where
// it is `location`, reads its chip ID into `chipId`. False when the library
// fails or no device there gives a chip ID; with several, the last one's
// stays.
bool ReadChipIdAtLocation(DWORD location, DWORD& chipId) {
    DWORD deviceCount = 0;
    if (FTID_GetNumDevices(&deviceCount) != kChipIdSuccess) return false;
    bool found = false;
    for (DWORD index = 0; index < deviceCount; ++index) {
        DWORD deviceLocation = 0;
        DWORD deviceChipId = 0;
        if (FTID_GetDeviceLocationID(index, &deviceLocation) == kChipIdSuccess &&
            deviceLocation == location && FTID_GetDeviceChipID(index, &deviceChipId) == kChipIdSuccess) {
            chipId = deviceChipId;
            found = true;
        }
    }
    return found;
}

enum class Listing { Found, NotListed, Failed };

// The USB location of the device-info node that carries `handle`: Found,
// NotListed when no node carries it (the board has gone), Failed when the
// list cannot be fetched.
Listing LocationOfOpenDevice(FT_HANDLE handle, DWORD& location) {
    std::vector<FT_DEVICE_LIST_INFO_NODE> nodes;
    if (!FetchDeviceInfoList(nodes)) return Listing::Failed;
    const auto found = std::find_if(nodes.begin(), nodes.end(), [&](const FT_DEVICE_LIST_INFO_NODE& node) {
        return node.ftHandle == handle;
    });
    if (found == nodes.end()) return Listing::NotListed;
    location = found->LocId;
    return Listing::Found;
}

// Who a device says it is over USB: what tells one board from another while
// D2XX has it open.
struct DeviceIdentity {
    FT_DEVICE type = 0;
    DWORD usbId = 0;
    std::string serialNumber;
    std::string description;

    bool operator==(const DeviceIdentity& other) const {
        return type == other.type && usbId == other.usbId && serialNumber == other.serialNumber &&
               description == other.description;
    }
};

bool AskIdentity(FT_HANDLE handle, DeviceIdentity& identity) {
    char serialNumber[sizeof(FT_DEVICE_LIST_INFO_NODE::SerialNumber) + 1]{};
    char description[sizeof(FT_DEVICE_LIST_INFO_NODE::Description) + 1]{};
    if (FT_GetDeviceInfo(handle, &identity.type, &identity.usbId, serialNumber, description, nullptr) !=
        FT_OK)
        return false;
    identity.serialNumber.assign(serialNumber, strnlen(serialNumber, sizeof serialNumber - 1));
    identity.description.assign(description, strnlen(description, sizeof description - 1));
    return true;
}

void* LocationArgument(DWORD location) {
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(location));
}

enum class Reopening { Same, Other, Failed };

// Opens the device at `location` and checks that it is `expected`: Same with
// it open under `handle`; else with nothing left open, Other when another
// device or none is there, Failed when it could not be opened or asked.
Reopening ReopenSameDevice(DWORD location, const DeviceIdentity& expected, FT_HANDLE& handle) {
    FT_HANDLE opened = nullptr;
    const FT_STATUS status = FT_OpenEx(LocationArgument(location), FT_OPEN_BY_LOCATION, &opened);
    if (status == FT_DEVICE_NOT_FOUND) return Reopening::Other;
    if (status != FT_OK) return Reopening::Failed;
    DeviceIdentity found;
    if (!AskIdentity(opened, found)) {
        FT_Close(opened);
        return Reopening::Failed;
    }
    if (!(found == expected)) {
        FT_Close(opened);
        return Reopening::Other;
    }
    handle = opened;
    return Reopening::Same;
}

ChipIdReading Outcome(ChipIdReading::Outcome outcome, DWORD chipId = 0, std::string error = std::string()) {
    return ChipIdReading{outcome, chipId, std::move(error)};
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

ChipIdReading ReadChipId(FT_HANDLE& handle) {
    using Found = ChipIdReading::Outcome;
    // A board that no longer answers under its handle, or is no longer
    // listed with it, has left the fixture: whatever is there now is not
    // the board this click opened.
    DeviceIdentity before;
    if (!AskIdentity(handle, before)) return Outcome(Found::OtherDevice);
    if (before.type != FT_DEVICE_232R) return Outcome(Found::Read, kPlaceholderChipId);
    try {
        if (!LoadChipIdLibrary()) return Outcome(Found::Unread);
    } catch (const platform::PlatformError& error) {
        return Outcome(Found::Unread, 0, error.what());
    }
    DWORD location = 0;
    if (FT_CreateDeviceInfoList == nullptr || FT_GetDeviceInfoList == nullptr) return Outcome(Found::Unread);
    switch (LocationOfOpenDevice(handle, location)) {
        case Listing::Found:
            break;
        case Listing::NotListed:
            return Outcome(Found::OtherDevice);
        case Listing::Failed:
            return Outcome(Found::Unread);
    }
    if (FT_Close(handle) != FT_OK) return Outcome(Found::Unread);
    handle = nullptr;

    DWORD chipId = 0;
    const bool read = ReadChipIdAtLocation(location, chipId);
    // Opened again whether or not a chip ID was read, so that the caller gets
    // its device back either way; only the same device.
    switch (ReopenSameDevice(location, before, handle)) {
        case Reopening::Same:
            return read ? Outcome(Found::Read, chipId) : Outcome(Found::Unread);
        case Reopening::Other:
            return Outcome(Found::OtherDevice);
        case Reopening::Failed:
            break;
    }
    return Outcome(Found::Unread);
}

}  // namespace kalvane
