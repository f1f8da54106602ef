// Another process that opens the first device of the bench that FTDI_BENCH
// names and holds it open until it is killed: a child made by fork on
// POSIX, this test program started again on Windows.
#pragma once

#include <cstdint>

namespace bench_test {

class DeviceHolder {
public:
    // Starts the other process.
    DeviceHolder();
    // Kills it when it still runs.
    ~DeviceHolder();
    DeviceHolder(const DeviceHolder&) = delete;
    DeviceHolder& operator=(const DeviceHolder&) = delete;

    // Waits for the other process to try the open: 'y' when it opened the
    // device, 'n' when not, '?' when it said nothing.
    char Answer();

    // Ends the other process without letting it close anything, and waits
    // for it.
    void Kill();

private:
    // The end of the pipe the other process answers through, and the
    // process: file descriptor and pid on POSIX, HANDLEs on Windows.
    std::intptr_t answers_ = -1;
    std::intptr_t process_ = -1;
    std::intptr_t thread_ = -1;
    bool started_ = false;
};

}  // namespace bench_test
