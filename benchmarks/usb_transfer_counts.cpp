// Control transfers per programmed and verified device on the emulated
// genuine chip of each family: the tool's click through the libftdi1-based
// D2XX and chip-ID libraries, with the very record the tool sends
// (MakeProgrammingRecord, Version 2), and on the FT232R beside the same cycle
// done with libftdi1's whole-EEPROM calls (open, chip ID, ftdi_read_eeprom,
// build, ftdi_write_eeprom, read back, close). The click reads the chip ID on
// the FT232R only, the one family that has one. Prints the counts, the EEPROM
// words written, and the time per device on the emulation (each transfer is
// answered at once, so the time is the host side's only).
#include <ftdi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "eeprom/chip_family.h"
#include "eeprom/chip_type.h"
#include "eeprom/family_image.h"
#include "ftdi/d2xx.h"
#include "rules/programming_record.h"
#include "tests/support/temp_dir.h"
#include "usb/emulation/ft232r_emulator.h"
#include "usb/emulation/image_file.h"
#include "usb/linked_exports.h"

using kalvane::DeviceSettings;
using kalvane::MakeProgrammingRecord;

namespace {

constexpr int kDevices = 20;

bool Check(bool ok, const char* what) {
    if (!ok) std::fprintf(stderr, "usb_transfer_counts: %s failed\n", what);
    return ok;
}

// "SaveInfo()" as the tool calls the libraries, with the chip ID where
// `withChipId`: the settings of a line with the description "Demo" and
// MaxPower=150.
bool ToolCycle(const std::string& serial, bool withChipId) {
    std::string description = "Demo", serialText = serial;
    DeviceSettings settings;
    settings.vendorId = 0x0403;
    settings.productId = 0x6001;
    settings.maxPower = 150;
    FT_PROGRAM_DATA data = MakeProgrammingRecord(settings, description.data(), serialText.data());
    DWORD count = 0, size = 0, location = 0, chipId = 0;
    FT_HANDLE handle = nullptr;
    // A multi-port chip is listed once per channel: the tool then folds the
    // channels with the device-info list, which asks the chip nothing.
    if (!Check(FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY) == FT_OK && count >= 1,
               "FT_ListDevices") ||
        !Check(FT_Open(0, &handle) == FT_OK, "FT_Open") ||
        !Check(FT_EE_Program(handle, &data) == FT_OK, "FT_EE_Program") ||
        // The tool does not examine this status: no public figure of FTDI's
        // gives some families a size.
        !Check(FT_EE_UASize(handle, &size) != FT_INVALID_HANDLE, "FT_EE_UASize")) {
        return false;
    }
    if (!withChipId) return Check(FT_Close(handle) == FT_OK, "FT_Close");
    // The chip-ID step: one FT232R, so the list holds one node.
    FT_DEVICE type = 0;
    FT_DEVICE_LIST_INFO_NODE node{};
    FT_GetDeviceInfo(handle, &type, nullptr, nullptr, nullptr, nullptr);
    FT_CreateDeviceInfoList(&count);
    FT_GetDeviceInfoList(&node, &count);
    FT_Close(handle);
    FT_CreateDeviceInfoList(&count);
    FT_GetDeviceInfoList(&node, &count);
    FTID_GetNumDevices(&count);
    FTID_GetDeviceLocationID(0, &location);
    if (!Check(FTID_GetDeviceChipID(0, &chipId) == 0, "FTID_GetDeviceChipID")) return false;
    if (!Check(FT_OpenEx(reinterpret_cast<void*>(std::uintptr_t{node.LocId}), FT_OPEN_BY_LOCATION, &handle) ==
                   FT_OK,
               "FT_OpenEx")) {
        return false;
    }
    return Check(FT_Close(handle) == FT_OK, "FT_Close");
}

// The same with libftdi1's whole-EEPROM calls.
bool LibftdiCycle(const std::string& serial) {
    ftdi_context* ftdi = ftdi_new();
    unsigned int chipId = 0;
    bool ok = Check(ftdi_usb_open(ftdi, 0x0403, 0x6001) == 0, "ftdi_usb_open") &&
              Check(ftdi_read_chipid(ftdi, &chipId) == 0, "ftdi_read_chipid") &&
              Check(ftdi_read_eeprom(ftdi) == 0, "ftdi_read_eeprom") &&
              Check(ftdi_eeprom_initdefaults(ftdi, const_cast<char*>("VORT"), const_cast<char*>("Demo"),
                                             const_cast<char*>(serial.c_str())) == 0,
                    "ftdi_eeprom_initdefaults") &&
              Check(ftdi_set_eeprom_value(ftdi, MAX_POWER, 150) == 0, "ftdi_set_eeprom_value") &&
              Check(ftdi_eeprom_build(ftdi) >= 0, "ftdi_eeprom_build") &&
              Check(ftdi_write_eeprom(ftdi) == 0, "ftdi_write_eeprom") &&
              Check(ftdi_read_eeprom(ftdi) == 0, "ftdi_read_eeprom (read back)");
    ftdi_usb_close(ftdi);
    ftdi_free(ftdi);
    return ok;
}

// A chip of a family: its profile, and its memory as it comes to the line.
struct FamilyChip {
    const char* name;
    ChipProfile profile;
};

// The memory of `chip` as it comes: the FT232R as the factory ships it, the
// others blank but for a board maker's identity.
eeprom::FamilyImage FactoryMemory(const FamilyChip& chip) {
    const eeprom::ChipFamily& family = *eeprom::FamilyOfType(chip.profile.type);
    if (chip.profile.type == FT_DEVICE_232R) {
        const eeprom::EepromImage image = eeprom::FactoryImage(eeprom::ChipType::FT232R, "FT000001");
        return eeprom::FamilyImage(image.begin(), image.end());
    }
    eeprom::FamilyImage memory(2 * std::size_t{chip.profile.eepromWords}, 0xFF);
    const std::size_t bytes = std::min<std::size_t>(memory.size(), 256);
    eeprom::EepromContents maker;
    maker.vendorId = 0x0403;
    maker.productId = family.productId;
    maker.manufacturer = "FTDI";
    maker.description = "Board";
    maker.serialNumber = "FT000001";
    const eeprom::FamilyImage image = eeprom::ProgramFamilyImage(
        family, eeprom::FamilyImage(memory.begin(), memory.begin() + static_cast<std::ptrdiff_t>(bytes)),
        maker);
    std::copy(image.begin(), image.end(), memory.begin());
    return memory;
}

// The chip's image holds `serial` with a checksum that matches.
bool Programmed(const FamilyChip& chip, const std::string& imageFile, const std::string& serial) {
    const eeprom::ChipFamily& family = *eeprom::FamilyOfType(chip.profile.type);
    eeprom::FamilyImage image = ReadImageBytes(imageFile);
    image.resize(std::min<std::size_t>(image.size(), 256));
    eeprom::DecodedImage decoded;
    if (chip.profile.type == FT_DEVICE_232R) {
        decoded = eeprom::DecodeImage(ReadImageFile(imageFile));
    } else {
        decoded = eeprom::DecodeFamilyImage(family, image);
    }
    return Check(decoded.state == eeprom::ImageState::Programmed && decoded.checksumOk &&
                     decoded.contents.serialNumber == serial,
                 "the programmed image");
}

template <typename Cycle>
bool Measure(const std::string& name, const FamilyChip& chip, Ft232rEmulator& emulator,
             const std::string& imageFile, bool fromFactory, Cycle cycle) {
    unsigned transfers = 0;
    unsigned writes = 0;
    std::chrono::steady_clock::duration elapsed{};
    WriteImageBytes(imageFile, FactoryMemory(chip));
    emulator.SetProfile(chip.profile);
    emulator.Replug();
    // The next serial is measured on a chip that holds the one before it.
    if (!fromFactory && !cycle("J2000000")) return false;
    for (int device = 0; device < kDevices; ++device) {
        if (fromFactory) {
            WriteImageBytes(imageFile, FactoryMemory(chip));
            emulator.Replug();
        }
        emulator.ResetControlTransfers();
        const auto start = std::chrono::steady_clock::now();
        char serial[16];
        std::snprintf(serial, sizeof serial, "J2%06d", device + 1);
        if (!cycle(serial)) return false;
        elapsed += std::chrono::steady_clock::now() - start;
        transfers += emulator.ControlTransfers();
        writes += emulator.EepromWrites();
        if (!Programmed(chip, imageFile, serial)) return false;
    }
    std::printf("%-46s %10.1f %14.1f %10.2f\n", name.c_str(), static_cast<double>(transfers) / kDevices,
                static_cast<double>(writes) / kDevices,
                std::chrono::duration<double, std::milli>(elapsed).count() / kDevices);
    std::fflush(stdout);
    return true;
}

}  // namespace

int main() {
    test_support::TempDir folder;
    const std::string imageFile = folder.File("eeprom.bin");
    WriteFactoryImageFile(imageFile);
    Ft232rEmulator emulator(imageFile, 0xC0FFEE42);
    std::printf("%-46s %10s %14s %10s\n", "per programmed and verified device, genuine chip", "transfers",
                "words written", "ms");
    const FamilyChip ft232r{"FT232R", {FT_DEVICE_232R, 64}};
    bool ok = Measure("libftdi1 whole EEPROM, FT232R from the factory", ft232r, emulator, imageFile, true,
                      LibftdiCycle) &&
              Measure("libftdi1 whole EEPROM, FT232R next serial", ft232r, emulator, imageFile, false,
                      LibftdiCycle);
    for (const FamilyChip& chip : {ft232r, FamilyChip{"FT-X", {FT_DEVICE_X_SERIES, 128}},
                                   FamilyChip{"FT232H 93C56", {FT_DEVICE_232H, 128}},
                                   FamilyChip{"FT2232H 93C46", {FT_DEVICE_2232H, 64}},
                                   FamilyChip{"FT4232H 93C56", {FT_DEVICE_4232H, 128}}}) {
        const bool withChipId = chip.profile.type == FT_DEVICE_232R;
        const auto click = [withChipId](const std::string& serial) { return ToolCycle(serial, withChipId); };
        ok = ok &&
             Measure(std::string(chip.name) + " click, from the board maker", chip, emulator, imageFile, true,
                     click) &&
             Measure(std::string(chip.name) + " click, next serial", chip, emulator, imageFile, false, click);
    }
    return ok ? 0 : 1;
}
