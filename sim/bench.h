// A simulated FTDI bench: a folder that describes the devices attached to a
// USB bus, with one EEPROM image per device. The simulated D2XX and chip-ID
// libraries, the ftdi-bench command and the tests all work through this
// class, and everything it knows lives in the folder, read afresh at every
// call, so that several processes share one bench.
//
// Files of the folder:
//   devices                the device list (bench_manifest.h); none: no device
//   faults                 injected faults (bench_manifest.h); none: no fault
//   device-<id>.eeprom     the device's EEPROM image in its family's layout
//                          (eeprom/chip_image.h): 128 bytes for the FT232R
//                          layout, 256 for the FT-X, 128 (93C46) or 256
//                          (93C56, 93C66) for an external EEPROM of a later
//                          family, or empty when none is fitted
//   device-<id>.record     the last programming record it received
//   handles/<pid>.<token>  one per open handle, holding the device id
//   pulled                 the boards pulled off the bus and kept for a replug
//                          (Pull, PlugBack), in the device list's format
//   hub, device-<id>.usb   the hub's settings and each device's enumeration
//                          (hub.h)
//   lock                   serialises changes between processes
// Every file is replaced atomically, so a reader never sees half a change.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bench_error.h"
#include "bench_manifest.h"
#include "eeprom/chip_type.h"
#include "eeprom/eeprom_image.h"
#include "eeprom/family_image.h"
#include "ftdi/d2xx.h"
#include "program_record.h"

namespace ftdi_bench {

// The codec's types that the bench's interface speaks, under the bench's
// name too, so that a test of the bench need not know where they live.
using eeprom::ChipType;
using eeprom::ChipTypeName;
using eeprom::EepromContents;
using eeprom::EepromImage;
using eeprom::FamilyImage;

// What a new device is like; unset values get defaults: the location
// 0x1000 + the device's id (or the next free one), for an FT232R the chip
// ID 0xC0DE0000 + id, and the family's own EEPROM size (a 93C46 for the
// FT2232H and FT4232H, a 93C56 for the FT232H).
struct DeviceSpec {
    eeprom::ChipType type = eeprom::ChipType::FT232R;
    std::optional<DWORD> location;
    std::optional<DWORD> chipId;  // FT232R only
    // Words of the external EEPROM beside an FT232H, FT2232H or FT4232H: 0
    // (none fitted), 64, 128 or 256, as far as the family's strings fit.
    std::optional<unsigned> eepromWords = std::nullopt;
};

class Bench {
public:
    explicit Bench(std::string folder);

    // The bench that the environment variable FTDI_BENCH names, or nullopt
    // when it is unset or empty.
    static std::optional<Bench> FromEnvironment();

    const std::string& Folder() const { return folder_; }

    // Creates the folder (with its parents) and an empty device list.
    // Throws BenchError when the folder already holds a device list or
    // cannot be made.
    void Init();

    // The attached devices in index order. A missing folder or device list
    // means no device. Throws BenchError when the bench is malformed: a
    // device list or fault file that does not parse, or a device whose
    // image file is missing or of a size its family does not hold.
    std::vector<Device> Devices() const;

    // The device at `index`; throws BenchError when there is none.
    Device DeviceAt(unsigned index) const;

    // The device with this id, or nullopt when it has been detached.
    std::optional<Device> FindDevice(unsigned id) const;

    // Attaches a new device with its new chip's image (eeprom::NewChipImage)
    // at the end of the list and returns its index. Throws BenchError when
    // the folder does not exist, the location is taken, a chip ID is given
    // for a chip other than the FT232R, or an EEPROM size the family cannot
    // have.
    unsigned Attach(const DeviceSpec& spec);

    // Detaches the device at `index`: its image, record and faults go.
    // Handles open on it stay open until closed; calls on them fail.
    void Detach(unsigned index);

    // Pulls the device at `index` off the bus as a board is pulled from its
    // hub: it leaves the list, but keeps its id, image, record and history
    // on the bench's shelf (file "pulled"), so that PlugBack can plug the
    // same board in again. Handles open on it fail as on a detached device.
    // Returns the device's id.
    unsigned Pull(unsigned index);

    // Plugs the pulled board `id` in again at the end of the list, at
    // `location` or the one it had; its enumeration starts afresh (hub.h).
    // Returns its index. Throws BenchError when no board of that id was
    // pulled or the location is taken.
    unsigned PlugBack(unsigned id, const std::optional<DWORD>& location);

    // True when the board `id` is on the shelf.
    bool IsPulled(unsigned id) const;

    // Makes every call of `entryPoint` on `device` return `status` and do
    // nothing else, once or until cleared; replaces an earlier fault of the
    // same entry point. Throws BenchError for an entry point that names no
    // device (IsBenchWideEntryPoint) or is unknown.
    void SetDeviceFault(const Device& device, const std::string& entryPoint, FT_STATUS status, bool once);
    void ClearDeviceFault(const Device& device, const std::string& entryPoint);

    // The same for the entry points that name no device (FT_ListDevices,
    // FT_CreateDeviceInfoList, FT_GetDeviceInfoList, FTID_GetNumDevices).
    // A faulted FT_ListDevices still writes the device count, so that only
    // its status tells the failure.
    void SetBenchFault(const std::string& entryPoint, FT_STATUS status, bool once);
    void ClearBenchFault(const std::string& entryPoint);

    // For the libraries: the status that a fault makes this call return, or
    // nullopt when none applies. A once-fault is used up. Throws BenchError
    // when the fault file is malformed.
    std::optional<FT_STATUS> TakeDeviceFault(const Device& device, const std::string& entryPoint);
    std::optional<FT_STATUS> TakeBenchFault(const std::string& entryPoint);

    // The device's image as stored, of any size its family holds. Throws
    // BenchError when it cannot be read or has another size. WriteImageBytes
    // replaces it (a set-up: a blank memory, a user area's pattern, another
    // EEPROM size) and throws BenchError for a size the family cannot hold.
    eeprom::FamilyImage ReadImageBytes(const Device& device) const;
    void WriteImageBytes(const Device& device, const eeprom::FamilyImage& image);

    // The same for a 128-byte image (the FT232R layout, a 93C46); ReadImage
    // throws BenchError for an image of another size.
    eeprom::EepromImage ReadImage(const Device& device) const;
    void WriteImage(const Device& device, const eeprom::EepromImage& image);

    // The device's image decoded in its family's layout. Throws BenchError
    // when it is blank or unreadable.
    eeprom::EepromContents ReadContents(const Device& device) const;

    // Programs the image with `contents` directly in its family's layout, as
    // a set-up for read tests; the bytes the layout does not own keep their
    // values. Throws BenchError when the strings do not fit or no EEPROM is
    // fitted.
    void WriteContents(const Device& device, const eeprom::EepromContents& contents);

    // Changes only the serial number in the device's programmed image.
    void SetSerialNumber(const Device& device, const std::string& serialNumber);

    // The last programming record the device received, or nullopt when it
    // has received none since it was attached.
    std::optional<ProgramRecord> LastRecord(const Device& device) const;
    void StoreRecord(const Device& device, const ProgramRecord& record);

    // Records that this process holds `device` open under `token`, unless a
    // live process (this one included) holds it open already: then false.
    // Entries of processes that have died are removed on the way.
    bool RegisterOpenHandle(const Device& device, std::uintptr_t token);

    // Forgets this process's entry for `token`; a missing entry is no error.
    void UnregisterHandle(std::uintptr_t token);

    // The number of handles open now, in live processes.
    unsigned OpenHandleCount() const;

    // True while a live process holds `device` open.
    bool IsOpen(const Device& device) const;

private:
    std::string PathOf(const std::string& name) const;
    std::string ImagePath(const Device& device) const;
    std::string RecordPath(const Device& device) const;
    std::string HandlesFolder() const;
    // The names of the handle entries of live processes.
    std::vector<std::string> LiveHandleEntries() const;
    std::optional<Manifest> ReadManifest() const;
    // The pulled boards (file "pulled", in the device list's format).
    Manifest ReadShelf() const;
    std::vector<Fault> ReadFaults() const;
    void ChangeFaults(const std::optional<unsigned>& deviceId, const std::string& entryPoint,
                      const std::optional<Fault>& replacement);
    std::optional<FT_STATUS> TakeFault(const std::optional<unsigned>& deviceId,
                                       const std::string& entryPoint);

    std::string folder_;
};

}  // namespace ftdi_bench
