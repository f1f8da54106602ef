#include "usb_bus.h"

#include <umockdev.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace {

constexpr const char* kRootHubPath = "/devices/pci0000:00/0000:00:14.0/usb3";
constexpr unsigned kBus = 3;

std::string Hex(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    char digits[3];
    for (const std::uint8_t byte : bytes) {
        std::snprintf(digits, sizeof digits, "%02X", byte);
        text += digits;
    }
    return text;
}

std::string HubRecord(const std::string& path, unsigned number) {
    static const std::vector<std::uint8_t> kHubDescriptors = {
        18,   0x01, 0x00, 0x02, 0x09, 0x00, 0x01, 64,   0x6B, 0x1D, 0x02, 0x00, 0x00, 0x06, 0x03,
        0x02, 0x01, 0x01, 9,    0x02, 25,   0,    1,    1,    0,    0xE0, 0,    9,    0x04, 0,
        0,    1,    0x09, 0,    0,    0,    7,    0x05, 0x81, 0x03, 4,    0,    12};
    char numbers[160];
    std::snprintf(numbers, sizeof numbers,
                  "\nN: bus/usb/%03u/%03u\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\n"
                  "E: DEVNAME=/dev/bus/usb/%03u/%03u\nE: BUSNUM=%03u\nE: DEVNUM=%03u\n"
                  "A: busnum=%u\nA: devnum=%u\n",
                  kBus, number, kBus, number, kBus, number, kBus, number);
    return "P: " + path + numbers +
           "A: bConfigurationValue=1\nA: speed=480\nH: descriptors=" + Hex(kHubDescriptors) + "\n";
}

}  // namespace

UsbBus::UsbBus() : testbed_(umockdev_testbed_new()) {
    AddHub(kRootHubPath, 1);
}

UsbBus::~UsbBus() {
    g_object_unref(testbed_);
}

std::string UsbBus::Folder() const {
    gchar* root = umockdev_testbed_get_root_dir(testbed_);
    std::string folder = root;
    g_free(root);
    return folder;
}

void UsbBus::AddRecord(const std::string& record, const char* what) {
    GError* error = nullptr;
    if (!umockdev_testbed_add_from_string(testbed_, record.c_str(), &error)) {
        const std::string message = error != nullptr ? error->message : "unknown error";
        g_clear_error(&error);
        throw std::runtime_error(std::string("umockdev: cannot add ") + what + ": " + message);
    }
}

void UsbBus::AddHub(const std::string& path, unsigned number) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!hubs_.insert(path).second) return;
    }
    AddRecord(HubRecord(path, number), number == 1 ? "the root hub" : "a hub");
}

unsigned UsbBus::NextDeviceNumber() {
    std::lock_guard<std::mutex> lock(mutex_);
    return ++lastDeviceNumber_;
}
