// The simulated chip-ID library: the bench's FT232R devices, in device-list
// order, with their locations and factory chip IDs.
//
// Statuses: 0 success; FT_INVALID_PARAMETER for a null result pointer;
// FT_DEVICE_NOT_FOUND for an index past the last FT232R; FT_DEVICE_NOT_OPENED
// from FTID_GetDeviceChipID while the device is open in the D2XX library
// (the chip-ID library must open the device itself to read the ID); a
// fault's status where the bench sets one (FTID_GetNumDevices for the bench,
// the other two per device). A malformed bench has no devices and gives one
// line on stderr.
//
// As FTDI's Linux chip-ID library, it needs FTID_Constructor before the
// other calls and FTID_Destructor after them: outside that span they give
// FT_INVALID_HANDLE. Both calls are noted as one line each ("FTID_Constructor",
// "FTID_Destructor") in the bench file "chipid-calls", so that a test can see
// that a program made them.
#include <atomic>
#include <type_traits>

#include "bench.h"
#include "bench_files.h"
#include "ftdi/d2xx.h"
#include "library_support.h"

namespace ftdi_bench {
namespace {

// Between FTID_Constructor and FTID_Destructor in this process.
std::atomic<bool> constructed{false};

// Appends `call` as a line to the bench's "chipid-calls", when there is a
// bench.
void NoteCall(const char* call) {
    const std::optional<Bench> bench = Bench::FromEnvironment();
    if (!bench) return;
    Guarded(false, [&] {
        const std::string path = bench->Folder() + "/chipid-calls";
        FileLock lock(bench->Folder() + "/lock");
        std::string calls;
        ReadWholeFile(path, calls);
        WriteFileAtomically(path, calls + call + "\n");
        return true;
    });
}

std::vector<Device> Ft232rDevices(const std::vector<Device>& devices) {
    std::vector<Device> ft232r;
    for (const Device& device : devices) {
        if (device.type == eeprom::ChipType::FT232R) ft232r.push_back(device);
    }
    return ft232r;
}

// Runs `body(bench, device)` for the FT232R at `index`, after the fault
// check.
template <typename Body>
FTID_STATUS OnFt232r(DWORD index, void* result, const char* entryPoint, Body body) {
    if (!constructed) return FT_INVALID_HANDLE;
    if (result == nullptr) return FT_INVALID_PARAMETER;
    AttachedBench attached = ReadAttachedBench();
    const std::vector<Device> devices = Ft232rDevices(attached.devices);
    if (index >= devices.size()) return FT_DEVICE_NOT_FOUND;
    return Guarded(FTID_STATUS{FT_IO_ERROR}, [&]() -> FTID_STATUS {
        if (const std::optional<FT_STATUS> fault =
                attached.bench->TakeDeviceFault(devices[index], entryPoint)) {
            return *fault;
        }
        return body(*attached.bench, devices[index]);
    });
}

}  // namespace
}  // namespace ftdi_bench

using namespace ftdi_bench;

KALVANE_BENCH_EXPORT BOOL FTID_Constructor() {
    constructed = true;
    NoteCall("FTID_Constructor");
    return 1;
}

KALVANE_BENCH_EXPORT BOOL FTID_Destructor() {
    constructed = false;
    NoteCall("FTID_Destructor");
    return 1;
}

KALVANE_BENCH_EXPORT FTID_STATUS WINAPI FTID_GetNumDevices(DWORD* count) {
    if (!constructed) return FT_INVALID_HANDLE;
    if (count == nullptr) return FT_INVALID_PARAMETER;
    AttachedBench attached = ReadAttachedBench();
    return Guarded(FTID_STATUS{FT_IO_ERROR}, [&]() -> FTID_STATUS {
        if (attached.bench) {
            if (const std::optional<FT_STATUS> fault = attached.bench->TakeBenchFault("FTID_GetNumDevices")) {
                return *fault;
            }
        }
        *count = static_cast<DWORD>(Ft232rDevices(attached.devices).size());
        return FT_OK;
    });
}

KALVANE_BENCH_EXPORT FTID_STATUS WINAPI FTID_GetDeviceLocationID(DWORD index, DWORD* location) {
    return OnFt232r(index, location, "FTID_GetDeviceLocationID",
                    [&](Bench&, const Device& device) -> FTID_STATUS {
                        *location = device.location;
                        return FT_OK;
                    });
}

#ifndef KALVANE_BENCH_WITHOUT_GET_DEVICE_CHIP_ID
KALVANE_BENCH_EXPORT FTID_STATUS WINAPI FTID_GetDeviceChipID(DWORD index, DWORD* chipId) {
    return OnFt232r(index, chipId, "FTID_GetDeviceChipID",
                    [&](Bench& bench, const Device& device) -> FTID_STATUS {
                        if (bench.IsOpen(device)) return FT_DEVICE_NOT_OPENED;
                        *chipId = device.chipId;
                        return FT_OK;
                    });
}

#endif

// Every definition above has the signature that the declarations give.
#define KALVANE_BENCH_CHECK_SIGNATURE(name, result, params) \
    static_assert(std::is_same_v<decltype(&::name), PFN_##name>, #name " has the wrong signature");
#ifndef KALVANE_BENCH_WITHOUT_GET_DEVICE_CHIP_ID
KALVANE_FTID_ENTRY_POINTS(KALVANE_BENCH_CHECK_SIGNATURE)
#endif
#undef KALVANE_BENCH_CHECK_SIGNATURE
static_assert(std::is_same_v<decltype(&::FTID_Constructor), PFN_FTID_Constructor>, "FTID_Constructor");
static_assert(std::is_same_v<decltype(&::FTID_Destructor), PFN_FTID_Destructor>, "FTID_Destructor");
