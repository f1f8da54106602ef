// The libftdi1-based D2XX and chip-ID libraries against the FT232R emulated
// on umockdev: libusb and libftdi1 run unchanged between the test and the
// emulated device files. Every test runs on the genuine chip's model and on
// the clone's.
#include <gtest/gtest.h>
#include <umockdev.h>

#include <array>
#include <ctime>
#include <ostream>
#include <string>
#include <tuple>

#include "eeprom/eeprom_image.h"
#include "emulated_chip.h"
#include "ftdi/d2xx.h"
#include "tests/eeprom/program_cases.h"
#include "usb/linked_exports.h"

namespace {

using test_support::EmulatedImage;
using test_support::FreshEmulatedChip;

// Writable arrays, because the record's text fields are plain char pointers, which a string
// literal cannot initialise. Being static, they outlive every record that points at them.
char kManufacturer[] = "VORT";
char kManufacturerId[] = "VO";

// A record as the tool fills it: identity, texts and power.
FT_PROGRAM_DATA Record(char* description, char* serialNumber) {
    // Zeroes every field not set below, so flags and pointers that a test does not mention are 0
    // or null. The record holds only pointers to the texts: the caller's buffers must live until
    // the last call that uses it.
    FT_PROGRAM_DATA data{};
    data.Signature2 = 0xFFFFFFFF;
    data.Version = 2;
    data.VendorId = 0x0403;
    data.ProductId = 0x6001;
    data.Manufacturer = kManufacturer;
    data.ManufacturerId = kManufacturerId;
    data.Description = description;
    data.SerialNumber = serialNumber;
    data.MaxPower = 150;
    data.SerNumEnableR = 1;
    data.USBVersionEnable = 1;
    data.USBVersion = 0x0200;
    return data;
}

class LibftdiD2xx : public ::testing::TestWithParam<ChipModel> {
protected:
    void SetUp() override {
        // Borrowed from the process-wide chip, which the fixture must not delete. Each test starts
        // from the factory image, so no test depends on what another one programmed.
        emulator_ = &FreshEmulatedChip(GetParam());
        ASSERT_TRUE(umockdev_in_mock_environment()) << "libumockdev-preload is not loaded";
    }

    FT_HANDLE OpenFirst() {
        FT_HANDLE handle = nullptr;
        // EXPECT and not ASSERT, because a fatal assertion can only return from a void function.
        // On failure the caller gets whatever FT_Open left in the handle, null at first.
        EXPECT_EQ(FT_Open(0, &handle), FT_OK);
        return handle;
    }

    Ft232rEmulator* emulator_ = nullptr;
};

TEST_P(LibftdiD2xx, ListsOpensAndLocatesTheChipAsBothLibrariesSeeIt) {
    DWORD count = 0;
    ASSERT_EQ(FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
    EXPECT_EQ(count, 1u);

    FT_HANDLE handle = OpenFirst();
    FT_DEVICE type = FT_DEVICE_UNKNOWN;
    DWORD id = 0;
    std::array<char, 16> serial{};
    ASSERT_EQ(FT_GetDeviceInfo(handle, &type, &id, serial.data(), nullptr, nullptr), FT_OK);
    EXPECT_EQ(type, FT_DEVICE_232R);
    // The vendor ID is the high half and the product ID the low half: 0x0403 << 16 | 0x6001 =
    // 0x04036001.
    EXPECT_EQ(id, 0x04036001u);
    EXPECT_STREQ(serial.data(), "FT000001");

    ASSERT_EQ(FT_CreateDeviceInfoList(&count), FT_OK);
    // Fatal, because the list call below gets room for a single node.
    ASSERT_EQ(count, 1u);
    FT_DEVICE_LIST_INFO_NODE node{};
    ASSERT_EQ(FT_GetDeviceInfoList(&node, &count), FT_OK);
    EXPECT_EQ(node.Type, FT_DEVICE_232R);
    EXPECT_EQ(node.LocId, test_support::kEmulatedLocation);
    // The list was built while the handle was open, so the node must carry that same handle and
    // have bit 0 of its flags, the "opened" bit, set.
    EXPECT_EQ(node.ftHandle, handle);
    EXPECT_EQ(node.Flags & 1u, 1u);
    EXPECT_EQ(FT_Close(handle), FT_OK);
    // The first close ended the handle's life, so a second one must be refused as unknown and not
    // act on the chip again.
    EXPECT_EQ(FT_Close(handle), FT_INVALID_HANDLE);

    DWORD location = 0;
    DWORD chipId = 0;
    ASSERT_EQ(FTID_GetNumDevices(&count), 0u);
    ASSERT_EQ(count, 1u);
    ASSERT_EQ(FTID_GetDeviceLocationID(0, &location), 0u);
    EXPECT_EQ(location, test_support::kEmulatedLocation);
    ASSERT_EQ(FTID_GetDeviceChipID(0, &chipId), 0u);
    EXPECT_EQ(chipId, test_support::kEmulatedChipId);
    // Index 1 is one past the only chip. The chip-ID library answers with the D2XX status number,
    // hence the cast.
    EXPECT_EQ(FTID_GetDeviceChipID(1, &chipId), static_cast<FTID_STATUS>(FT_DEVICE_NOT_FOUND));

    handle = nullptr;
    // The location travels as the pointer's value and not as the address of a variable, which is
    // how D2XX takes it for this flag.
    ASSERT_EQ(FT_OpenEx(reinterpret_cast<void*>(std::uintptr_t{location}), FT_OPEN_BY_LOCATION, &handle),
              FT_OK);
    EXPECT_EQ(FT_Close(handle), FT_OK);
    EXPECT_EQ(FT_OpenEx(reinterpret_cast<void*>(std::uintptr_t{0x99}), FT_OPEN_BY_LOCATION, &handle),
              FT_DEVICE_NOT_FOUND);
}

TEST_P(LibftdiD2xx, ProgramsOnlyTheWordsThatDifferAndReadsThemBackAfterAReplug) {
    std::string description = "Demo";
    std::string serial = "J2000001";
    FT_PROGRAM_DATA record = Record(description.data(), serial.data());
    FT_HANDLE handle = OpenFirst();
    ASSERT_EQ(FT_EE_Program(handle, &record), FT_OK);
    DWORD userArea = 0;
    ASSERT_EQ(FT_EE_UASize(handle, &userArea), FT_OK);
    // The strings share 48 characters, of which "VORT" takes 4, "VO" 2, "Demo" 4 and "J2000001" 8.
    // That leaves 30 characters at two bytes each, so 60 bytes.
    EXPECT_EQ(userArea, 2u * (48 - 4 - 2 - 4 - 8));
    // The same record again: nothing differs, nothing is written.
    emulator_->ResetControlTransfers();
    ASSERT_EQ(FT_EE_Program(handle, &record), FT_OK);
    // The count was reset after the first programming and the size query, so it covers the second
    // FT_EE_Program alone.
    EXPECT_EQ(emulator_->ControlTransfers(), 0u);
    ASSERT_EQ(FT_Close(handle), FT_OK);

    // The serial in the device info changes only when the chip enumerates again. The handle is
    // closed before this and a new one opened after it.
    emulator_->Replug();
    handle = OpenFirst();
    std::array<char, 16> shown{};
    ASSERT_EQ(FT_GetDeviceInfo(handle, nullptr, nullptr, shown.data(), nullptr, nullptr), FT_OK);
    EXPECT_STREQ(shown.data(), "J2000001");
    std::array<char, 64> readSerial{};
    FT_PROGRAM_DATA read{};
    read.Signature2 = 0xFFFFFFFF;
    // The only text buffer given: the other text pointers stay null, and the read must still
    // succeed.
    read.SerialNumber = readSerial.data();
    ASSERT_EQ(FT_EE_Read(handle, &read), FT_OK);
    EXPECT_STREQ(readSerial.data(), "J2000001");
    EXPECT_EQ(read.MaxPower, 150);
    EXPECT_EQ(FT_Close(handle), FT_OK);
}

INSTANTIATE_TEST_SUITE_P(Models, LibftdiD2xx, ::testing::Values(ChipModel::Genuine, ChipModel::Clone),
                         [](const ::testing::TestParamInfo<ChipModel>& info) {
                             return std::string(test_support::ModelName(info.param));
                         });

// One fault with the status that FT_EE_Program must return for it. WriteFault::None marks a record
// that is refused for its length, with no fault involved.
struct FaultCase {
    const char* name;
    WriteFault fault;
    unsigned nth;
    // Decides whether the record fits. With "VORT", "VO" and the 8-character serial, 35 makes 4 +
    // 2 + 35 + 8 = 49 characters, one over the 48 there are, while 20 makes 34 and fits.
    std::size_t descriptionLength;
    FT_STATUS expected;
};

// Test names show the case's name, not its bytes.
void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

class LibftdiD2xxFaults : public ::testing::TestWithParam<std::tuple<FaultCase, ChipModel>> {
protected:
    // The tuple is read by type, which compiles only while its two types differ.
    void SetUp() override { emulator_ = &FreshEmulatedChip(std::get<ChipModel>(GetParam())); }
    Ft232rEmulator* emulator_ = nullptr;
};

TEST_P(LibftdiD2xxFaults, GiveTheirStatusAndNeverAGoodImage) {
    const FaultCase& c = std::get<FaultCase>(GetParam());
    const eeprom::EepromImage before = EmulatedImage();
    std::string description(c.descriptionLength, 'D');
    std::string serial = "J2000001";
    FT_PROGRAM_DATA record = Record(description.data(), serial.data());
    // Has to come after SetUp, because making a fresh chip disarms any fault. The next test's
    // fresh chip clears this one in the same way.
    emulator_->ArmWriteFault(c.fault, c.nth);
    FT_HANDLE handle = nullptr;
    ASSERT_EQ(FT_Open(0, &handle), FT_OK);
    EXPECT_EQ(FT_EE_Program(handle, &record), c.expected);
    // The status is not checked, since in one of the cases the chip has dropped off the bus by
    // now.
    FT_Close(handle);

    const eeprom::EepromImage after = EmulatedImage();
    // A record that is too long must be refused before the first write, so the whole image is
    // compared. After a real fault some words may have changed, and the test only rules out an
    // image that is programmed, has a matching checksum and carries the new serial, all three at
    // once.
    if (c.fault == WriteFault::None) {
        EXPECT_EQ(after, before) << "a record that does not fit changed the chip";
    } else {
        const eeprom::DecodedImage decoded = eeprom::DecodeImage(after);
        EXPECT_FALSE(decoded.state == eeprom::ImageState::Programmed && decoded.checksumOk &&
                     decoded.contents.serialNumber == "J2000001")
            << "a failed programming left a valid image with the new serial number";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, LibftdiD2xxFaults,
    ::testing::Combine(
        ::testing::Values(FaultCase{"StringsTooLong", WriteFault::None, 0, 35, FT_OTHER_ERROR},
                          FaultCase{"UsbErrorOn17thWrite", WriteFault::Stall, 17, 20, FT_IO_ERROR},
                          FaultCase{"ChipDropsOffTheBus", WriteFault::DropOffBus, 9, 20, FT_IO_ERROR},
                          FaultCase{"ReadBackMismatch", WriteFault::WrongValue, 4, 20,
                                    FT_EEPROM_WRITE_FAILED}),
        ::testing::Values(ChipModel::Genuine, ChipModel::Clone)),
    [](const ::testing::TestParamInfo<std::tuple<FaultCase, ChipModel>>& info) {
        // Joins both parts, as in "ReadBackMismatchClone", so that each of the 4 x 2 combinations
        // has a name of its own.
        return std::string(std::get<FaultCase>(info.param).name) +
               test_support::ModelName(std::get<ChipModel>(info.param));
    });

// libftdi1 takes ftdi_sio off the chip while a handle is open and gives it
// back on close (the operator's /dev/ttyUSBn), and the latency timer that
// the writes need is given back too.
class LibftdiProgramCases : public ::testing::TestWithParam<program_cases::ProgramCase> {};

// The cases the bench's library answers too: the status, the user-area size
// with the manufacturer ID counted, the made-up serial, the user area kept
// and a refused record leaving the chip as it was.
TEST_P(LibftdiProgramCases, ProgramOrRefuseAsTheBenchDoesAndKeepTheUserArea) {
    const program_cases::ProgramCase& test = GetParam();
    FreshEmulatedChip(ChipModel::Genuine);
    // Serves as the reference twice: a refused record must leave all of it, an accepted one the
    // bytes behind the strings.
    const eeprom::EepromImage before = program_cases::PatternedImage();
    test_support::SetEmulatedImage(before);
    FT_HANDLE handle = nullptr;
    ASSERT_EQ(FT_Open(0, &handle), FT_OK);
    std::string manufacturer = test.manufacturer;
    std::string manufacturerId = test.manufacturerId;
    std::string description = test.description;
    std::string serialNumber = test.serialNumber;
    FT_PROGRAM_DATA data = Record(description.data(), serialNumber.data());
    data.Manufacturer = manufacturer.data();
    data.ManufacturerId = manufacturerId.data();
    // The clock is read on both sides of the call, which gives ExpectedSerial the bounds for a
    // serial made up during it.
    const std::time_t start = std::time(nullptr);
    ASSERT_EQ(FT_EE_Program(handle, &data), test.status);
    const std::time_t end = std::time(nullptr);
    const eeprom::EepromImage after = EmulatedImage();
    if (test.status != FT_OK) {
        EXPECT_EQ(after, before);
        EXPECT_EQ(FT_Close(handle), FT_OK);
        return;
    }
    const eeprom::DecodedImage decoded = eeprom::DecodeImage(after);
    ASSERT_TRUE(decoded.checksumOk);
    const std::string serial = decoded.contents.serialNumber;
    EXPECT_TRUE(program_cases::ExpectedSerial(test, serial, start, end)) << serial;
    // Starts behind the strings, whose end depends on the serial actually stored, as that may be a
    // made-up one. It stops at 0x7E because the last word is the checksum, which changes with the
    // strings.
    for (std::size_t i = program_cases::StringsEnd(test, serial); i < 0x7E; ++i) {
        EXPECT_EQ(after[i], before[i]) << "user-area byte " << i;
    }
    // No real size can be this large, as 48 characters make at most 96 bytes, so a call that
    // succeeds without setting it fails the comparison.
    DWORD size = 9999;
    EXPECT_EQ(FT_EE_UASize(handle, &size), FT_OK);
    EXPECT_EQ(size, test.userAreaSize);
    EXPECT_EQ(FT_Close(handle), FT_OK);
}

INSTANTIATE_TEST_SUITE_P(Records, LibftdiProgramCases, ::testing::ValuesIn(program_cases::kProgramCases),
                         [](const ::testing::TestParamInfo<program_cases::ProgramCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_P(LibftdiD2xx, GivesTheSerialDriverAndTheLatencyBackAfterEveryClose) {
    EXPECT_TRUE(test_support::SerialDriverBoundInSysfs());
    std::string description = "Demo";
    std::string serial = "J2000001";
    FT_PROGRAM_DATA record = Record(description.data(), serial.data());
    FT_HANDLE handle = OpenFirst();
    EXPECT_FALSE(test_support::SerialDriverBoundInSysfs());
    ASSERT_EQ(FT_EE_Program(handle, &record), FT_OK);
    // Checked while the handle is still open: the programming call itself must restore the
    // latency, not the close.
    EXPECT_EQ(emulator_->Latency(), 16);
    ASSERT_EQ(FT_Close(handle), FT_OK);
    EXPECT_TRUE(test_support::SerialDriverBoundInSysfs());
    EXPECT_TRUE(emulator_->DriverBound());

    DWORD chipId = 0;
    // This call takes an index and no handle, so the driver must be bound again by the time it
    // returns.
    ASSERT_EQ(FTID_GetDeviceChipID(0, &chipId), 0u);
    EXPECT_TRUE(test_support::SerialDriverBoundInSysfs());
}

TEST_P(LibftdiD2xx, SeesAProgrammedIdOnlyOnceFtSetVidPidNamesIt) {
    std::string description = "Demo";
    std::string serial = "J2000001";
    FT_PROGRAM_DATA record = Record(description.data(), serial.data());
    record.VendorId = 0x1234;
    record.ProductId = 0x5678;
    // The library keeps the pair for the process: an earlier run named it.
    ASSERT_EQ(FT_SetVIDPID(0x0403, 0x6001), FT_OK);
    FT_HANDLE handle = OpenFirst();
    ASSERT_EQ(FT_EE_Program(handle, &record), FT_OK);
    FT_Close(handle);
    emulator_->Replug();

    DWORD count = 0;
    ASSERT_EQ(FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
    // The chip now enumerates as 0x1234:0x5678, a pair the library has not been told about, so it
    // is not listed although it is plugged in.
    EXPECT_EQ(count, 0u);
    ASSERT_EQ(FT_SetVIDPID(0x1234, 0x5678), FT_OK);
    ASSERT_EQ(FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
    EXPECT_EQ(count, 1u);
}

// The EEPROM calls check their handle before their pointer: an unknown
// handle, then a null pointer, each refused with the chip left as it was.
TEST_P(LibftdiD2xx, EepromCallsRefuseAnUnknownHandleAndANullPointer) {
    FT_HANDLE handle = OpenFirst();
    const eeprom::EepromImage before = EmulatedImage();
    // A value that FT_Open did not return. The three calls with it get valid pointers and the
    // three after them a valid handle, so each call has just one thing wrong.
    auto* const unknown = reinterpret_cast<FT_HANDLE>(0x1234);
    FT_PROGRAM_DATA data{};
    DWORD size = 0;
    EXPECT_EQ(FT_EE_Program(unknown, &data), FT_INVALID_HANDLE);
    EXPECT_EQ(FT_EE_Read(unknown, &data), FT_INVALID_HANDLE);
    EXPECT_EQ(FT_EE_UASize(unknown, &size), FT_INVALID_HANDLE);
    EXPECT_EQ(FT_EE_Program(handle, nullptr), FT_INVALID_PARAMETER);
    EXPECT_EQ(FT_EE_Read(handle, nullptr), FT_INVALID_PARAMETER);
    EXPECT_EQ(FT_EE_UASize(handle, nullptr), FT_INVALID_PARAMETER);
    EXPECT_EQ(EmulatedImage(), before);
    EXPECT_EQ(FT_Close(handle), FT_OK);
}

TEST_P(LibftdiD2xx, OtherEntryPointsAreNotSupported) {
    FT_HANDLE handle = OpenFirst();
    EXPECT_EQ(FT_SetBaudRate(handle, 9600), FT_NOT_SUPPORTED);
    // The Win32-style call reports failure as 0 and not as an FT_STATUS. The FT_Close after it
    // succeeds only if this call left the handle open.
    EXPECT_EQ(FT_W32_CloseHandle(handle), 0);
    EXPECT_EQ(FT_Close(handle), FT_OK);
}

}  // namespace
