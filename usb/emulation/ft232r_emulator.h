// An FTDI chip emulated at the level of the kernel's USB device files, on
// umockdev: a sysfs record and a /dev/bus/usb node whose usbfs ioctls this
// class answers, so that the unchanged libusb and libftdi1 drive it. It is an
// FT232R unless a profile (ChipProfile) names another family of the family
// table; what follows describes the FT232R, and "Other families" below what
// differs.
//
// What it models: the device and configuration descriptors (bcdDevice
// 0x0600); string descriptors taken from the EEPROM image when the chip was
// plugged in (IdentityOfImage: a genuine chip whose image has a bad checksum
// shows its built-in defaults); the kernel's ftdi_sio binding (detach and
// attach through usbfs, claim refused while bound, and the interface's
// "driver" link in sysfs, present while bound); control transfers for
// reset, modem status, latency, baud rate and the other vendor requests,
// EEPROM read word (0x90), write word (0x91) and erase (0x92, nothing on an
// FT232R); the factory words 0x40-0x7F carrying the chip ID. The user area
// (words 0x00-0x3F) lives in a 128-byte image file in the bench's layout,
// read and written on every access.
//
// EEPROM writes of a genuine FT232R (ChipModel::Genuine, the default): a
// write to an even address is only staged; a write to an odd address
// commits the staged word and itself as the pair (odd - 1, odd). A staged
// word with no odd write after it is dropped; an odd write with no even
// write before it commits whatever is staged: the last even word written
// since the chip was plugged in, 0xFFFF before the first. (What silicon
// commits then is not known; the library never sends a lone word.)
// A clone (ChipModel::Clone) stores each word at once. Two failure models
// answer every write as accepted: ChipModel::IgnoresWrites keeps nothing,
// ChipModel::AndsWrites stores each word at once as the AND of the old and
// the new word.
//
// The preparation rule, an option (SetPreparationRequired; off by default,
// since pyftdi writes real FT232Rs without it): a write counts only when,
// since the last reset request (0x00, wValue 0), a modem-status poll and then
// the latency timer set to 0x77 came before it, and the latency is still
// 0x77. Without it the word written becomes 0xFFFF, as reported for chips
// written without that latency.
//
// Other families (ChipProfile): bcdDevice and FTDI's product ID from the
// family's row; words written one at a time in every model but the two
// failure models; the words of the row's read-only ranges (the FT-X factory
// block) stall on write; an external EEPROM of 64, 128 or 256 words whose
// addresses wrap around at its size (libftdi1 tells a 93C46 by that), or
// none fitted (0 words: every word reads 0xFFFF and no write is kept); the
// image file holds the memory's words. No chip ID beyond the FT232R.
//
// Not modelled: bulk data (a bulk IN gives the two modem-status bytes and
// nothing else), timing (every transfer completes at once, but for the
// write time per word an EEPROM write may be given), timeouts, a
// second client claiming the interface, the real chip's write timing and how
// a blank EEPROM enumerates on silicon.
//
// One bus per process (umockdev has one testbed per process), which several
// emulated chips may share (UsbBus); it must exist before the process's
// first libusb_init, and the code under test needs libumockdev-preload.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "eeprom/chip_family.h"
#include "ftdi/d2xx.h"
#include "usb_bus.h"
#include "usb_descriptors.h"

// umockdev's own struct tags, declared here so that its GLib headers stay
// out of the emulator's users.
// NOLINTBEGIN(bugprone-reserved-identifier)
struct _UMockdevTestbed;
struct _UMockdevIoctlBase;
struct _UMockdevIoctlClient;
struct _UMockdevIoctlData;
// NOLINTEND(bugprone-reserved-identifier)

// Which chip is emulated: a family of the family table and the words of its
// configuration memory (the FT232R's user area is 64; an FT-X's checksummed
// memory 128; an external EEPROM's 64, 128 or 256, or 0 for none fitted).
struct ChipProfile {
    FT_DEVICE type = FT_DEVICE_232R;
    unsigned eepromWords = 64;
};

enum class WriteFault {
    None,
    Stall,       // the Nth write word is refused (the transfer stalls)
    DropOffBus,  // the chip leaves the bus at the Nth write: every transfer from then on fails
    WrongValue,  // the Nth write stores the word with its lowest bit flipped
};

class Ft232rEmulator {
public:
    // Plugs in an FT232R holding the image in `imageFile` (which must exist,
    // 128 bytes) and the chip ID `chipId`, on bus 3 at the port path
    // `portPath` (the root hub's port first; a hub stands at each port
    // before the last). The default, port 2, is location 0x03020000.
    Ft232rEmulator(std::string imageFile, std::uint32_t chipId, ChipModel model = ChipModel::Genuine,
                   const std::vector<std::uint8_t>& portPath = {2});
    // The same on a bus that several chips share, each at its own port path.
    Ft232rEmulator(std::shared_ptr<UsbBus> bus, std::string imageFile, std::uint32_t chipId, ChipModel model,
                   const std::vector<std::uint8_t>& portPath);
    ~Ft232rEmulator();
    Ft232rEmulator(const Ft232rEmulator&) = delete;
    Ft232rEmulator& operator=(const Ft232rEmulator&) = delete;

    // The testbed folder, for UMOCKDEV_DIR of another process.
    std::string TestbedFolder() const;

    // Unplugs the chip and plugs it in again with a new device number: its
    // descriptors and strings are then those of the image as it is now.
    void Replug();
    // Takes the chip off the bus.
    void Unplug();

    // The model emulated from the next plug-in on (Replug).
    void SetModel(ChipModel model);
    ChipModel Model() const;
    // The chip emulated from the next plug-in on (Replug); the image file
    // must then hold 2 x profile.eepromWords bytes.
    void SetProfile(const ChipProfile& profile);
    ChipProfile Profile() const;
    // Whether a genuine FT232R's writes need the preparation sequence.
    void SetPreparationRequired(bool required);

    // Whether ftdi_sio is bound to the chip's interface now.
    bool DriverBound() const;
    // The latency timer now (16 when plugged in).
    std::uint8_t Latency() const;
    // The interface's folder in sysfs, whose "driver" link names ftdi_sio
    // while it is bound ("/sys/devices/.../3-2/3-2:1.0").
    std::string InterfaceSysfsPath() const;

    // How long each EEPROM write-word request takes (0, the default: none).
    // The request's URB is handed back that much later, without holding the
    // bus: other chips answer meanwhile, and the program waits in its
    // submission as it waits on a chip that is busy writing.
    void SetWriteTimePerWord(std::chrono::microseconds time);

    // Arms `fault` for the `nth` EEPROM write-word request from now on.
    void ArmWriteFault(WriteFault fault, unsigned nth);

    // Control transfers answered since the count was last reset, and the
    // EEPROM write-word requests among them.
    unsigned ControlTransfers() const;
    unsigned EepromWrites() const;
    void ResetControlTransfers();

private:
    static int OnIoctl(_UMockdevIoctlBase* handler, _UMockdevIoctlClient* client, void* self);
    bool Answer(_UMockdevIoctlClient* client);
    void SubmitUrb(_UMockdevIoctlClient* client, _UMockdevIoctlData* argument);
    void ReapUrb(_UMockdevIoctlClient* client, _UMockdevIoctlData* argument);
    // Answers one control transfer; returns the URB status (0 or -errno) and
    // sets the number of data bytes transferred.
    int ControlTransfer(const std::uint8_t* setup, std::uint8_t* data, int dataLength, int& actualLength);
    int WriteWord(unsigned address, std::uint16_t value);
    int WriteFamilyWord(unsigned address, std::uint16_t value);
    void StoreWords(unsigned address, const std::uint16_t* words, unsigned count);
    std::uint16_t ReadWord(unsigned address) const;
    // The memory word an address reaches on a family other than the FT232R;
    // false when it reaches none.
    bool FamilyWordAt(unsigned address, unsigned& word) const;
    void SetDriverBound(bool bound);
    void PlugIn();
    void RemoveDevice();
    std::string DeviceNode() const;

    const std::string imageFile_;
    std::string devicePath_;     // in sysfs, without "/sys"
    std::string interfacePath_;  // likewise
    std::uint16_t factoryWords_[64];
    std::shared_ptr<UsbBus> bus_;
    _UMockdevIoctlBase* handler_ = nullptr;

    mutable std::mutex mutex_;
    unsigned deviceNumber_ = 0;  // the bus gives one at each plug-in
    std::chrono::microseconds writeTimePerWord_{0};
    bool plugged_ = false;
    bool gone_ = false;
    bool driverBound_ = true;
    EnumeratedIdentity identity_;
    std::deque<_UMockdevIoctlData*> completed_;
    unsigned controlTransfers_ = 0;
    unsigned eepromWrites_ = 0;
    WriteFault fault_ = WriteFault::None;
    unsigned writesUntilFault_ = 0;
    std::uint8_t latency_ = 16;
    ChipModel model_;
    ChipProfile profile_;
    const eeprom::ChipFamily* family_;  // profile_'s row
    bool preparationRequired_ = false;
    // The preparation for writes since the last reset.
    enum class Preparation { None, Polled, Ready } preparation_ = Preparation::None;
    std::uint16_t staged_ = 0xFFFF;
};
