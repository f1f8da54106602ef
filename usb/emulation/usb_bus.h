// The emulated USB bus that several emulated chips share: one umockdev
// testbed (one per process), its root hub and the hubs on the way to each
// chip's port, and the device numbers, never two alike on the bus.
#pragma once

#include <mutex>
#include <set>
#include <string>

// NOLINTBEGIN(bugprone-reserved-identifier)
struct _UMockdevTestbed;
// NOLINTEND(bugprone-reserved-identifier)

class UsbBus {
public:
    // Makes the testbed with the root hub (bus 3).
    UsbBus();
    ~UsbBus();
    UsbBus(const UsbBus&) = delete;
    UsbBus& operator=(const UsbBus&) = delete;

    _UMockdevTestbed* Testbed() const { return testbed_; }
    // The testbed folder, for UMOCKDEV_DIR of another process.
    std::string Folder() const;

    // Adds a umockdev record (`what` names it in an error); throws
    // std::runtime_error when umockdev refuses it.
    void AddRecord(const std::string& record, const char* what);
    // Adds the hub at the sysfs `path` (hub number `number` of the way)
    // unless the bus has it already.
    void AddHub(const std::string& path, unsigned number);

    // A device number no device on the bus has had (from 21 on; the hubs
    // have 1 to 7).
    unsigned NextDeviceNumber();

private:
    _UMockdevTestbed* testbed_ = nullptr;
    std::mutex mutex_;
    std::set<std::string> hubs_;
    unsigned lastDeviceNumber_ = 20;
};
