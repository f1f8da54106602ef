// The chosen device (device index 0 unless a location is chosen, ftd2xxEx.h),
// opened when the object is made and closed when it goes, on every way out
// of the caller (a raised error included) unless the caller closed it.
#pragma once

#include "ftdi/ftd2xxEx.h"

namespace kalvane {

class OpenedDevice {
public:
    // Opens the chosen device. The status is not examined: after a failed open
    // the handle is what the library left in it (null if it wrote nothing),
    // and the next call on it fails.
    OpenedDevice() { OpenChosenDevice(&handle_); }
    ~OpenedDevice() {
        if (!closed_) FT_Close(handle_);
    }
    OpenedDevice(const OpenedDevice&) = delete;
    OpenedDevice& operator=(const OpenedDevice&) = delete;

    // The handle variable; the chip-ID step may replace it.
    FT_HANDLE& Handle() { return handle_; }

    // Closes whatever the handle variable holds now.
    void Close() {
        closed_ = true;
        FT_Close(handle_);
    }

private:
    FT_HANDLE handle_ = nullptr;
    bool closed_ = false;
};

}  // namespace kalvane
