#include "ft232r_emulator.h"

#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <umockdev.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "chip_id_words.h"
#include "image_file.h"

namespace {

using eeprom::EepromImage;

constexpr const char* kRootHubPath = "/devices/pci0000:00/0000:00:14.0/usb3";
// The interface's "driver" link while ftdi_sio is bound, relative to the
// interface's folder as the kernel makes it.
constexpr const char* kDriverLink = "../../../../../../bus/usb-serial/drivers/ftdi_sio";
constexpr unsigned kBus = 3;
constexpr unsigned kUserAreaWords = 64;

// The requests an FT232R answers (bRequest of a vendor transfer).
enum : std::uint8_t {
    kReset = 0x00,
    kPollModemStatus = 0x05,
    kSetLatency = 0x09,
    kGetLatency = 0x0A,
    kGetBitMode = 0x0C,
    kReadEepromWord = 0x90,
    kWriteEepromWord = 0x91,
    kEraseEeprom = 0x92,
};
constexpr std::uint8_t kGetDescriptor = 0x06;
// The latency timer value that readies a genuine chip for EEPROM writes.
constexpr std::uint8_t kWriteLatency = 0x77;
constexpr std::uint8_t kDefaultLatency = 16;
constexpr std::uint8_t kStringDescriptorType = 0x03;

std::string Hex(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    char digits[3];
    for (const std::uint8_t byte : bytes) {
        std::snprintf(digits, sizeof digits, "%02X", byte);
        text += digits;
    }
    return text;
}

std::uint16_t Le16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

void Complete(UMockdevIoctlClient* client, long result, int error) {
    umockdev_ioctl_client_complete(client, result, error);
}

}  // namespace

Ft232rEmulator::Ft232rEmulator(std::string imageFile, std::uint32_t chipId, ChipModel model,
                               const std::vector<std::uint8_t>& portPath)
    : Ft232rEmulator(std::make_shared<UsbBus>(), std::move(imageFile), chipId, model, portPath) {}

Ft232rEmulator::Ft232rEmulator(std::shared_ptr<UsbBus> bus, std::string imageFile, std::uint32_t chipId,
                               ChipModel model, const std::vector<std::uint8_t>& portPath)
    : imageFile_(std::move(imageFile)),
      bus_(std::move(bus)),
      model_(model),
      family_(eeprom::FamilyOfType(FT_DEVICE_232R)) {
    if (portPath.empty() || portPath.size() > 7) throw std::invalid_argument("a port path has 1 to 7 ports");
    ReadImageBytes(imageFile_);  // must exist
    // The factory area: 0xFFFF but for the two chip-ID words.
    for (std::uint16_t& word : factoryWords_) word = 0xFFFF;
    const auto [word43, word44] = WordsForChipId(chipId);
    factoryWords_[0x43 - kUserAreaWords] = word43;
    factoryWords_[0x44 - kUserAreaWords] = word44;

    handler_ = umockdev_ioctl_base_new();
    g_signal_connect(handler_, "handle-ioctl", G_CALLBACK(&Ft232rEmulator::OnIoctl), this);

    // A hub at each port before the last: "usb3/3-1/3-1.4/3-1.4.2".
    std::string path = kRootHubPath;
    std::string name = std::to_string(kBus) + "-";
    for (std::size_t i = 0; i < portPath.size(); ++i) {
        name += (i == 0 ? "" : ".") + std::to_string(portPath[i]);
        path += "/" + name;
        if (i + 1 < portPath.size()) bus_->AddHub(path, static_cast<unsigned>(i) + 2);
    }
    devicePath_ = path;
    interfacePath_ = path + "/" + name + ":1.0";
    PlugIn();
}

Ft232rEmulator::~Ft232rEmulator() {
    Unplug();
    g_object_unref(handler_);
    for (UMockdevIoctlData* urb : completed_) umockdev_ioctl_data_unref(urb);
}

std::string Ft232rEmulator::TestbedFolder() const {
    return bus_->Folder();
}

std::string Ft232rEmulator::DeviceNode() const {
    char node[32];
    std::snprintf(node, sizeof node, "/dev/bus/usb/%03u/%03u", kBus, deviceNumber_);
    return node;
}

void Ft232rEmulator::PlugIn() {
    std::string record;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        deviceNumber_ = bus_->NextDeviceNumber();
        identity_ = IdentityOfImage(*family_, ReadImageBytes(imageFile_), model_);
        gone_ = false;
        plugged_ = true;
        latency_ = kDefaultLatency;
        preparation_ = Preparation::None;
        staged_ = 0xFFFF;
        const std::string node = DeviceNode();
        char numbers[64];
        std::snprintf(numbers, sizeof numbers, "E: DEVNUM=%03u\nA: devnum=%u\n", deviceNumber_,
                      deviceNumber_);
        record = "P: " + devicePath_ + "\nN: " + node.substr(5) +
                 "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: DRIVER=usb\nE: DEVNAME=" + node +
                 "\nE: BUSNUM=003\n" + numbers + "A: busnum=3\nA: bConfigurationValue=1\nA: speed=12\n" +
                 "H: descriptors=" + Hex(DeviceAndConfigurationDescriptors(identity_)) + "\n\n" +
                 "P: " + interfacePath_ +
                 "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\nE: DRIVER=ftdi_sio\n"
                 "A: bInterfaceNumber=00\nA: bInterfaceClass=ff\n";
    }
    GError* error = nullptr;
    // The handler goes on the node before the node exists.
    if (!umockdev_testbed_attach_ioctl(bus_->Testbed(), DeviceNode().c_str(), handler_, &error) ||
        !umockdev_testbed_add_from_string(bus_->Testbed(), record.c_str(), &error)) {
        const std::string message = error != nullptr ? error->message : "unknown error";
        g_clear_error(&error);
        throw std::runtime_error("umockdev: cannot plug in the FT232R: " + message);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    SetDriverBound(true);
}

std::string Ft232rEmulator::InterfaceSysfsPath() const {
    return "/sys" + interfacePath_;
}

void Ft232rEmulator::SetDriverBound(bool bound) {
    driverBound_ = bound;
    // The testbed's own folder, which the preload does not redirect.
    const std::string link = TestbedFolder() + InterfaceSysfsPath() + "/driver";
    std::error_code ignored;
    std::filesystem::remove(link, ignored);
    if (bound) std::filesystem::create_symlink(kDriverLink, link, ignored);
}

void Ft232rEmulator::SetModel(ChipModel model) {
    std::lock_guard<std::mutex> lock(mutex_);
    model_ = model;
}

ChipModel Ft232rEmulator::Model() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return model_;
}

void Ft232rEmulator::SetProfile(const ChipProfile& profile) {
    const eeprom::ChipFamily* family = eeprom::FamilyOfType(profile.type);
    if (family == nullptr) throw std::invalid_argument("no such chip family");
    std::lock_guard<std::mutex> lock(mutex_);
    profile_ = profile;
    family_ = family;
}

ChipProfile Ft232rEmulator::Profile() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return profile_;
}

void Ft232rEmulator::SetPreparationRequired(bool required) {
    std::lock_guard<std::mutex> lock(mutex_);
    preparationRequired_ = required;
}

std::uint8_t Ft232rEmulator::Latency() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return latency_;
}

bool Ft232rEmulator::DriverBound() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return driverBound_;
}

void Ft232rEmulator::RemoveDevice() {
    const std::string syspath = "/sys" + devicePath_;
    // The uevent is sent through the process's own (preloaded) view of sysfs;
    // an emulator serving other processes only has them enumerate afresh.
    UMockdevTestbed* testbed = bus_->Testbed();
    if (umockdev_in_mock_environment()) umockdev_testbed_uevent(testbed, syspath.c_str(), "remove");
    // The interface first: each record has its link in /sys/bus/usb/devices.
    umockdev_testbed_remove_device(testbed, InterfaceSysfsPath().c_str());
    umockdev_testbed_remove_device(testbed, syspath.c_str());
    umockdev_testbed_detach_ioctl(testbed, DeviceNode().c_str(), nullptr);
    std::lock_guard<std::mutex> lock(mutex_);
    plugged_ = false;
    gone_ = true;
}

void Ft232rEmulator::Replug() {
    Unplug();
    PlugIn();
}

void Ft232rEmulator::Unplug() {
    bool plugged = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        plugged = plugged_;
    }
    if (plugged) RemoveDevice();
}

void Ft232rEmulator::ArmWriteFault(WriteFault fault, unsigned nth) {
    std::lock_guard<std::mutex> lock(mutex_);
    fault_ = fault;
    writesUntilFault_ = nth;
}

unsigned Ft232rEmulator::ControlTransfers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return controlTransfers_;
}

unsigned Ft232rEmulator::EepromWrites() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return eepromWrites_;
}

void Ft232rEmulator::ResetControlTransfers() {
    std::lock_guard<std::mutex> lock(mutex_);
    controlTransfers_ = 0;
    eepromWrites_ = 0;
}

int Ft232rEmulator::OnIoctl(UMockdevIoctlBase* /*handler*/, UMockdevIoctlClient* client, void* self) {
    return static_cast<Ft232rEmulator*>(self)->Answer(client) ? TRUE : FALSE;
}

bool Ft232rEmulator::Answer(UMockdevIoctlClient* client) {
    const gulong request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* argument = umockdev_ioctl_client_get_arg(client);
    std::lock_guard<std::mutex> lock(mutex_);
    if (gone_) {
        Complete(client, -1, ENODEV);
        return true;
    }
    switch (request) {
        case USBDEVFS_GET_CAPABILITIES: {
            UMockdevIoctlData* capabilities =
                umockdev_ioctl_data_resolve(argument, 0, sizeof(std::uint32_t), nullptr);
            const std::uint32_t value = USBDEVFS_CAP_BULK_CONTINUATION | USBDEVFS_CAP_NO_PACKET_SIZE_LIM |
                                        USBDEVFS_CAP_REAP_AFTER_DISCONNECT | USBDEVFS_CAP_ZERO_PACKET;
            std::memcpy(capabilities->data, &value, sizeof value);
            umockdev_ioctl_data_unref(capabilities);
            Complete(client, 0, 0);
            return true;
        }
        case USBDEVFS_GETDRIVER: {
            if (!driverBound_) {
                Complete(client, -1, ENODATA);
                return true;
            }
            UMockdevIoctlData* driver =
                umockdev_ioctl_data_resolve(argument, 0, sizeof(usbdevfs_getdriver), nullptr);
            auto* answer = reinterpret_cast<usbdevfs_getdriver*>(driver->data);
            std::snprintf(answer->driver, sizeof answer->driver, "%s", "ftdi_sio");
            umockdev_ioctl_data_unref(driver);
            Complete(client, 0, 0);
            return true;
        }
        case USBDEVFS_IOCTL: {
            UMockdevIoctlData* call =
                umockdev_ioctl_data_resolve(argument, 0, sizeof(usbdevfs_ioctl), nullptr);
            const int code = reinterpret_cast<usbdevfs_ioctl*>(call->data)->ioctl_code;
            umockdev_ioctl_data_unref(call);
            if (code == static_cast<int>(USBDEVFS_DISCONNECT)) {
                const bool wasBound = driverBound_;
                SetDriverBound(false);
                Complete(client, wasBound ? 0 : -1, wasBound ? 0 : ENODATA);
            } else if (code == static_cast<int>(USBDEVFS_CONNECT)) {
                SetDriverBound(true);
                Complete(client, 0, 0);
            } else {
                Complete(client, -1, ENOTTY);
            }
            return true;
        }
        case USBDEVFS_CLAIMINTERFACE:
        case USBDEVFS_RELEASEINTERFACE:
            if (driverBound_) {
                Complete(client, -1, EBUSY);
            } else {
                Complete(client, 0, 0);
            }
            return true;
        case USBDEVFS_SUBMITURB:
            SubmitUrb(client, argument);
            return true;
        case USBDEVFS_REAPURB:
        case USBDEVFS_REAPURBNDELAY:
            ReapUrb(client, argument);
            return true;
        case USBDEVFS_DISCARDURB:
            // Every URB completes at submission: nothing is left to discard.
            Complete(client, -1, EINVAL);
            return true;
        default:
            return false;
    }
}

void Ft232rEmulator::SetWriteTimePerWord(std::chrono::microseconds time) {
    std::lock_guard<std::mutex> lock(mutex_);
    writeTimePerWord_ = time;
}

namespace {

// A write-word URB handed back after the chip's write time.
struct DelayedUrb {
    Ft232rEmulator* emulator;
    UMockdevIoctlClient* client;
    UMockdevIoctlData* urb;
    std::deque<UMockdevIoctlData*>* completed;
    std::mutex* mutex;
};

gboolean CompleteDelayedUrb(gpointer data) {
    auto* delayed = static_cast<DelayedUrb*>(data);
    {
        std::lock_guard<std::mutex> lock(*delayed->mutex);
        delayed->completed->push_back(delayed->urb);
    }
    Complete(delayed->client, 0, 0);
    g_object_unref(delayed->client);
    delete delayed;
    return G_SOURCE_REMOVE;
}

}  // namespace

void Ft232rEmulator::SubmitUrb(UMockdevIoctlClient* client, UMockdevIoctlData* argument) {
    UMockdevIoctlData* urbData = umockdev_ioctl_data_resolve(argument, 0, sizeof(usbdevfs_urb), nullptr);
    auto* urb = reinterpret_cast<usbdevfs_urb*>(urbData->data);
    UMockdevIoctlData* buffer = nullptr;
    if (urb->buffer_length > 0) {
        buffer = umockdev_ioctl_data_resolve(urbData, offsetof(usbdevfs_urb, buffer),
                                             static_cast<gsize>(urb->buffer_length), nullptr);
    }
    urb->actual_length = 0;
    urb->status = 0;
    bool eepromWrite = false;
    if (urb->type == USBDEVFS_URB_TYPE_CONTROL) {
        eepromWrite = buffer != nullptr && urb->buffer_length >= 8 && buffer->data[0] == 0x40 &&
                      buffer->data[1] == kWriteEepromWord;
        if (buffer == nullptr || urb->buffer_length < 8) {
            urb->status = -EPIPE;
        } else {
            ++controlTransfers_;
            int actual = 0;
            urb->status = ControlTransfer(buffer->data, buffer->data + 8, urb->buffer_length - 8, actual);
            urb->actual_length = actual;
        }
    } else if ((urb->endpoint & 0x80) != 0 && buffer != nullptr && urb->buffer_length >= 2) {
        buffer->data[0] = 0x01;  // modem status, line status: nothing to read
        buffer->data[1] = 0x60;
        urb->actual_length = 2;
    } else {
        urb->actual_length = urb->buffer_length;
    }
    if (buffer != nullptr) umockdev_ioctl_data_unref(buffer);
    if (gone_) {
        // The chip left the bus with this transfer: it never completes.
        umockdev_ioctl_data_unref(urbData);
        Complete(client, -1, ENODEV);
        return;
    }
    if (eepromWrite && writeTimePerWord_.count() > 0) {
        // The handler's thread runs umockdev's main context: the timer fires
        // there, while other chips' requests are answered.
        const auto millis = static_cast<guint>((writeTimePerWord_.count() + 999) / 1000);
        GSource* timer = g_timeout_source_new(millis);
        g_object_ref(client);
        g_source_set_callback(timer, CompleteDelayedUrb,
                              new DelayedUrb{this, client, urbData, &completed_, &mutex_}, nullptr);
        g_source_attach(timer, g_main_context_get_thread_default());
        g_source_unref(timer);
        return;
    }
    completed_.push_back(urbData);
    Complete(client, 0, 0);
}

void Ft232rEmulator::ReapUrb(UMockdevIoctlClient* client, UMockdevIoctlData* argument) {
    if (completed_.empty()) {
        Complete(client, -1, EAGAIN);
        return;
    }
    UMockdevIoctlData* urbData = completed_.front();
    completed_.pop_front();
    UMockdevIoctlData* slot = umockdev_ioctl_data_resolve(argument, 0, sizeof(gpointer), nullptr);
    umockdev_ioctl_data_set_ptr(slot, 0, urbData);
    umockdev_ioctl_data_unref(slot);
    umockdev_ioctl_data_unref(urbData);
    Complete(client, 0, 0);
}

int Ft232rEmulator::ControlTransfer(const std::uint8_t* setup, std::uint8_t* data, int dataLength,
                                    int& actualLength) {
    const std::uint8_t requestType = setup[0];
    const std::uint8_t request = setup[1];
    const std::uint16_t value = Le16(setup + 2);
    const std::uint16_t index = Le16(setup + 4);
    const int length = std::min<int>(Le16(setup + 6), dataLength);
    const auto reply = [&](const std::vector<std::uint8_t>& bytes) {
        actualLength = std::min<int>(length, static_cast<int>(bytes.size()));
        std::memcpy(data, bytes.data(), static_cast<std::size_t>(actualLength));
        return 0;
    };

    if (requestType == 0x80 && request == kGetDescriptor) {
        if (value >> 8 != kStringDescriptorType) return -EPIPE;
        const std::vector<std::uint8_t> descriptor =
            StringDescriptor(identity_, static_cast<std::uint8_t>(value));
        if (descriptor.empty()) return -EPIPE;
        return reply(descriptor);
    }
    if (requestType == 0xC0) {
        switch (request) {
            case kPollModemStatus:
                if (preparation_ == Preparation::None) preparation_ = Preparation::Polled;
                return reply({0x01, 0x60});
            case kGetLatency:
                return reply({latency_});
            case kGetBitMode:
                return reply({0x00});
            case kReadEepromWord: {
                const std::uint16_t word = ReadWord(index);
                return reply({static_cast<std::uint8_t>(word & 0xFF), static_cast<std::uint8_t>(word >> 8)});
            }
            default:
                return -EPIPE;
        }
    }
    if (requestType == 0x40) {
        switch (request) {
            case kSetLatency:
                latency_ = static_cast<std::uint8_t>(value);
                if (preparation_ == Preparation::Polled && latency_ == kWriteLatency) {
                    preparation_ = Preparation::Ready;
                }
                return 0;
            case kReset:
                if (value == 0) preparation_ = Preparation::None;  // 1 and 2 purge the buffers
                return 0;
            case kWriteEepromWord:
                return WriteWord(index, value);
            case kEraseEeprom:
                return 0;  // the FT232R's EEPROM needs no erase
            default:
                return request <= 0x0B ? 0 : -EPIPE;  // line settings
        }
    }
    return -EPIPE;
}

std::uint16_t Ft232rEmulator::ReadWord(unsigned address) const {
    if (family_->type != FT_DEVICE_232R) {
        unsigned word = 0;
        if (!FamilyWordAt(address, word)) return 0xFFFF;
        const eeprom::FamilyImage image = ReadImageBytes(imageFile_);
        if (2 * std::size_t{word} + 1 >= image.size()) return 0xFFFF;
        return Le16(image.data() + 2 * std::size_t{word});
    }
    if (address >= 2 * kUserAreaWords) return 0xFFFF;
    if (address >= kUserAreaWords) return factoryWords_[address - kUserAreaWords];
    const EepromImage image = ReadImageFile(imageFile_);
    return Le16(image.data() + 2 * static_cast<std::size_t>(address));
}

bool Ft232rEmulator::FamilyWordAt(unsigned address, unsigned& word) const {
    if (profile_.eepromWords == 0) return false;
    // An external 93Cx6 sees only the address bits of its size.
    word = family_->storage == eeprom::Storage::External ? address % profile_.eepromWords : address;
    return word < profile_.eepromWords;
}

int Ft232rEmulator::WriteWord(unsigned address, std::uint16_t value) {
    ++eepromWrites_;
    if (fault_ != WriteFault::None && --writesUntilFault_ == 0) {
        const WriteFault fault = fault_;
        fault_ = WriteFault::None;
        if (fault == WriteFault::Stall) return -EPIPE;
        if (fault == WriteFault::DropOffBus) {
            gone_ = true;
            return -ENODEV;
        }
        value ^= 0x0001;
    }
    if (family_->type != FT_DEVICE_232R) return WriteFamilyWord(address, value);
    switch (model_) {
        case ChipModel::IgnoresWrites:
            return 0;
        case ChipModel::AndsWrites:
            value &= ReadWord(address);
            [[fallthrough]];
        case ChipModel::Clone:
            StoreWords(address, &value, 1);
            return 0;
        case ChipModel::Genuine:
            break;
    }
    if (preparationRequired_ && (preparation_ != Preparation::Ready || latency_ != kWriteLatency))
        value = 0xFFFF;
    if (address % 2 == 0) {
        staged_ = value;
        return 0;
    }
    const std::uint16_t pair[2] = {staged_, value};
    StoreWords(address - 1, pair, 2);
    return 0;
}

int Ft232rEmulator::WriteFamilyWord(unsigned address, std::uint16_t value) {
    const bool readOnly = std::any_of(family_->readOnly.begin(), family_->readOnly.end(),
                                      [address](const eeprom::WordRange& range) {
                                          return address >= range.first && address <= range.last;
                                      });
    if (readOnly) return -EPIPE;
    unsigned word = 0;
    if (!FamilyWordAt(address, word) || model_ == ChipModel::IgnoresWrites) return 0;
    if (model_ == ChipModel::AndsWrites) value &= ReadWord(address);
    eeprom::FamilyImage image = ReadImageBytes(imageFile_);
    if (2 * std::size_t{word} + 1 >= image.size()) return 0;
    image[2 * std::size_t{word}] = static_cast<std::uint8_t>(value & 0xFF);
    image[2 * std::size_t{word} + 1] = static_cast<std::uint8_t>(value >> 8);
    WriteImageBytes(imageFile_, image);
    return 0;
}

void Ft232rEmulator::StoreWords(unsigned address, const std::uint16_t* words, unsigned count) {
    if (address + count > kUserAreaWords) return;  // the factory area cannot be written
    EepromImage image = ReadImageFile(imageFile_);
    for (unsigned i = 0; i < count; ++i) {
        const std::size_t at = 2 * static_cast<std::size_t>(address + i);
        image[at] = static_cast<std::uint8_t>(words[i] & 0xFF);
        image[at + 1] = static_cast<std::uint8_t>(words[i] >> 8);
    }
    WriteImageFile(imageFile_, image);
}
