// The device handles one process holds open, as the simulated D2XX library
// hands them out. Safe to use from several threads.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "ftdi/d2xx.h"

namespace ftdi_bench {

struct OpenDevice {
    std::string benchFolder;  // the bench the device was opened on
    unsigned deviceId = 0;
    unsigned channel = 0;  // of a multi-port device: 0 for A, 1 for B...
};

class HandleTable {
public:
    // A handle value never given out before by this table: non-null,
    // pointer-sized, and not yet in the table.
    FT_HANDLE NewHandle();

    // Enters `handle` (from NewHandle) as open on `device`.
    void Add(FT_HANDLE handle, const OpenDevice& device);

    // The device `handle` is open on, or nullopt for a null, closed or
    // unknown handle.
    std::optional<OpenDevice> Find(FT_HANDLE handle) const;

    // Takes `handle` out of the table; false when it was not in it.
    bool Remove(FT_HANDLE handle);

    // The handle under which this process holds the device open, or nullptr.
    FT_HANDLE HandleOf(const std::string& benchFolder, unsigned deviceId) const;

private:
    mutable std::mutex mutex_;
    std::uintptr_t lastHandle_ = 0x10000;
    std::map<std::uintptr_t, OpenDevice> open_;
};

}  // namespace ftdi_bench
