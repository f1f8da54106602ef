// Control transfers per programmed and verified FT232R on the emulated
// genuine chip: the tool's click through the libftdi1-based D2XX and chip-ID
// libraries, with the very record the tool sends (MakeProgrammingRecord,
// Version 2), beside the same cycle done with libftdi1's whole-EEPROM calls
// (open, chip ID, ftdi_read_eeprom, build, ftdi_write_eeprom, read back,
// close). Prints the counts, the EEPROM words written, and the time per
// device on the emulation (each transfer is answered at once, so the time
// is the host side's only).
#include <ftdi.h>

#include <chrono>
#include <cstdio>
#include <string>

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

// "SaveInfo()" with the chip ID, as the tool calls the libraries: the
// settings of a line with the description "Demo" and MaxPower=150.
bool ToolCycle(const std::string& serial) {
    std::string description = "Demo", serialText = serial;
    DeviceSettings settings;
    settings.vendorId = 0x0403;
    settings.productId = 0x6001;
    settings.maxPower = 150;
    FT_PROGRAM_DATA data = MakeProgrammingRecord(settings, description.data(), serialText.data());
    DWORD count = 0, size = 0, location = 0, chipId = 0;
    FT_HANDLE handle = nullptr;
    if (!Check(FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY) == FT_OK && count == 1,
               "FT_ListDevices") ||
        !Check(FT_Open(0, &handle) == FT_OK, "FT_Open") ||
        !Check(FT_EE_Program(handle, &data) == FT_OK, "FT_EE_Program") ||
        !Check(FT_EE_UASize(handle, &size) == FT_OK, "FT_EE_UASize")) {
        return false;
    }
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

// The chip's image holds `serial` with a checksum that matches.
bool Programmed(const std::string& imageFile, const std::string& serial) {
    const ftdi_bench::DecodedImage decoded = ftdi_bench::DecodeImage(ReadImageFile(imageFile));
    return Check(decoded.state == ftdi_bench::ImageState::Programmed && decoded.checksumOk &&
                     decoded.contents.serialNumber == serial,
                 "the programmed image");
}

template <typename Cycle>
bool Measure(const char* name, Ft232rEmulator& emulator, const std::string& imageFile, bool fromFactory,
             Cycle cycle) {
    unsigned transfers = 0;
    unsigned writes = 0;
    std::chrono::steady_clock::duration elapsed{};
    WriteFactoryImageFile(imageFile);
    emulator.Replug();
    // The next serial is measured on a chip that holds the one before it.
    if (!fromFactory && !cycle("J2000000")) return false;
    for (int device = 0; device < kDevices; ++device) {
        if (fromFactory) {
            WriteFactoryImageFile(imageFile);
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
        if (!Programmed(imageFile, serial)) return false;
    }
    std::printf("%-46s %10.1f %14.1f %10.2f\n", name, static_cast<double>(transfers) / kDevices,
                static_cast<double>(writes) / kDevices,
                std::chrono::duration<double, std::milli>(elapsed).count() / kDevices);
    return true;
}

}  // namespace

int main() {
    test_support::TempDir folder;
    const std::string imageFile = folder.File("eeprom.bin");
    WriteFactoryImageFile(imageFile);
    Ft232rEmulator emulator(imageFile, 0xC0FFEE42);
    std::printf("%-46s %10s %14s %10s\n", "per programmed and verified device, genuine FT232R", "transfers",
                "words written", "ms");
    const bool ok =
        Measure("libftdi1 whole EEPROM, chip from the factory", emulator, imageFile, true, LibftdiCycle) &&
        Measure("kalvane-libftdi click, chip from the factory", emulator, imageFile, true, ToolCycle) &&
        Measure("libftdi1 whole EEPROM, next serial", emulator, imageFile, false, LibftdiCycle) &&
        Measure("kalvane-libftdi click, next serial", emulator, imageFile, false, ToolCycle);
    return ok ? 0 : 1;
}
