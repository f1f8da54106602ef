// The later chip families through the libftdi1-based D2XX library, each on
// the emulated chip with its family's profile: programmed, decoded,
// re-enumerated and compared field by field, with the family's own bytes and
// the user area kept; and the refusals, each leaving the memory as it was.
#include <gtest/gtest.h>
#include <umockdev.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <set>
#include <string>

#include "eeprom/chip_family.h"
#include "eeprom/family_image.h"
#include "emulated_chip.h"
#include "ftdi/d2xx.h"
#include "usb/linked_exports.h"

namespace {

using eeprom::ChipFamily;
using eeprom::FamilyImage;

struct FamilyCase {
    const char* name;
    FT_DEVICE type;
    unsigned eepromWords;
    FT_STATUS userAreaStatus;
    DWORD userAreaSize;  // for the record below, when FT_OK
};

std::ostream& operator<<(std::ostream& out, const FamilyCase& c) {
    return out << c.name;
}

const ChipFamily& FamilyOf(const FamilyCase& c) {
    return *eeprom::FamilyOfType(c.type);
}

// The image bytes the codec reads of a memory of `words` words.
std::size_t ImageBytes(unsigned words) {
    return words > 128 ? 256 : 2 * std::size_t{words};
}

// A chip as it might leave its board maker: every byte a pattern (its own
// configuration, its user area), a factory identity programmed over it.
FamilyImage InitialMemory(const FamilyCase& c) {
    if (c.eepromWords == 0) return {};
    FamilyImage memory(2 * std::size_t{c.eepromWords});
    for (std::size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<std::uint8_t>(0x5A ^ (i * 11));
    eeprom::EepromContents factory;
    factory.vendorId = 0x0403;
    factory.productId = FamilyOf(c).productId;
    factory.manufacturer = "FTDI";
    factory.description = "Board maker's description";
    factory.serialNumber = "FT654321";
    factory.maxPowerMilliamps = 90;
    factory.serialNumberEnabled = true;
    const FamilyImage image = eeprom::ProgramFamilyImage(
        FamilyOf(c),
        FamilyImage(memory.begin(), memory.begin() + static_cast<std::ptrdiff_t>(ImageBytes(c.eepromWords))),
        factory);
    std::copy(image.begin(), image.end(), memory.begin());
    return memory;
}

struct Record {
    std::string manufacturer = "VORT";
    std::string manufacturerId = "J2";
    std::string description = "Line product";
    std::string serialNumber = "J2000042";
    FT_PROGRAM_DATA data{};

    explicit Record(std::uint16_t productId) {
        data.Signature2 = 0xFFFFFFFF;
        data.Version = 2;
        data.VendorId = 0x0403;
        data.ProductId = productId;
        data.MaxPower = 300;
        data.SelfPowered = 1;
        data.RemoteWakeup = 0;
        data.PullDownEnable = 0xFF;
        data.SerNumEnable = 0xFF;
        data.Cbus0 = 0x0F;  // an FT232R code that must never reach another family
        Point();
    }
    void Point() {
        data.Manufacturer = manufacturer.data();
        data.ManufacturerId = manufacturerId.data();
        data.Description = description.data();
        data.SerialNumber = serialNumber.data();
    }
};

// The bytes programming owns in an image of `bytes`: the shared fields, the
// strings written and the checksum.
std::set<std::size_t> OwnedBytes(const ChipFamily& family, std::size_t bytes, const Record& r) {
    std::set<std::size_t> owned = {0x02, 0x03, 0x04, 0x05, 0x08, 0x09,      0x0A,     0x0E,
                                   0x0F, 0x10, 0x11, 0x12, 0x13, bytes - 2, bytes - 1};
    const std::size_t first = family.firstStringPointer & (bytes - 1);
    const std::size_t strings =
        6 + 2 * (r.manufacturer.size() + r.description.size() + r.serialNumber.size());
    for (std::size_t i = first; i < first + strings; ++i) owned.insert(i);
    return owned;
}

class ChipFamilies : public ::testing::TestWithParam<FamilyCase> {
protected:
    void SetUp() override {
        emulator_ = &test_support::FreshEmulatedFamilyChip({GetParam().type, GetParam().eepromWords},
                                                           InitialMemory(GetParam()));
        ASSERT_TRUE(umockdev_in_mock_environment()) << "libumockdev-preload is not loaded";
    }
    Ft232rEmulator* emulator_ = nullptr;
};

TEST_P(ChipFamilies, ProgramDecodeReEnumerateAndKeepWhatIsNotTheTools) {
    const FamilyCase& c = GetParam();
    const ChipFamily& family = FamilyOf(c);
    const FamilyImage before = test_support::EmulatedImageBytes();
    Record record(family.productId);

    FT_HANDLE handle = nullptr;
    ASSERT_EQ(FT_Open(0, &handle), FT_OK);
    FT_DEVICE type = FT_DEVICE_UNKNOWN;
    ASSERT_EQ(FT_GetDeviceInfo(handle, &type, nullptr, nullptr, nullptr, nullptr), FT_OK);
    EXPECT_EQ(type, c.type);
    ASSERT_EQ(FT_EE_Program(handle, &record.data), FT_OK);
    DWORD size = 7;
    EXPECT_EQ(FT_EE_UASize(handle, &size), c.userAreaStatus);
    EXPECT_EQ(size, c.userAreaStatus == FT_OK ? c.userAreaSize : 7);
    ASSERT_EQ(FT_Close(handle), FT_OK);

    const FamilyImage after = test_support::EmulatedImageBytes();
    ASSERT_EQ(after.size(), before.size());
    const std::size_t imageBytes = ImageBytes(c.eepromWords);
    const FamilyImage image(after.begin(), after.begin() + static_cast<std::ptrdiff_t>(imageBytes));
    const eeprom::DecodedImage decoded = eeprom::DecodeFamilyImage(family, image);
    ASSERT_EQ(decoded.state, eeprom::ImageState::Programmed);
    EXPECT_TRUE(decoded.checksumOk);
    EXPECT_EQ(decoded.contents.vendorId, 0x0403);
    EXPECT_EQ(decoded.contents.productId, family.productId);
    EXPECT_EQ(decoded.contents.manufacturer, "VORT");
    EXPECT_EQ(decoded.contents.description, "Line product");
    EXPECT_EQ(decoded.contents.serialNumber, "J2000042");
    EXPECT_EQ(decoded.contents.maxPowerMilliamps, 300);
    EXPECT_TRUE(decoded.contents.selfPowered);
    EXPECT_FALSE(decoded.contents.remoteWakeup);
    EXPECT_TRUE(decoded.contents.pullDownsInSuspend);
    EXPECT_TRUE(decoded.contents.serialNumberEnabled);
    const std::set<std::size_t> owned = OwnedBytes(family, imageBytes, record);
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (i >= imageBytes || owned.count(i) == 0) {
            EXPECT_EQ(after[i], before[i]) << "byte 0x" << std::hex << i;
        }
    }

    emulator_->Replug();
    ASSERT_EQ(FT_Open(0, &handle), FT_OK);
    std::array<char, 64> serial{};
    std::array<char, 64> description{};
    DWORD id = 0;
    ASSERT_EQ(FT_GetDeviceInfo(handle, nullptr, &id, serial.data(), description.data(), nullptr), FT_OK);
    EXPECT_EQ(id, DWORD{0x0403} << 16 | family.productId);
    // A multi-port chip's first channel, as FTDI's library names it.
    const std::string channelA = family.channels > 1 ? "A" : "";
    EXPECT_EQ(serial.data(), "J2000042" + channelA);
    EXPECT_EQ(description.data(), "Line product" + std::string(channelA.empty() ? "" : " A"));
    std::array<char, 64> readSerial{};
    FT_PROGRAM_DATA read{};
    read.Signature2 = 0xFFFFFFFF;
    read.SerialNumber = readSerial.data();
    EXPECT_EQ(FT_EE_Read(handle, &read), FT_OK);
    EXPECT_STREQ(readSerial.data(), "J2000042");
    EXPECT_EQ(read.MaxPower, 300);
    EXPECT_EQ(FT_Close(handle), FT_OK);
}

constexpr DWORD kAn121 = 2 * (48 - (4 + 2 + 12 + 8));

INSTANTIATE_TEST_SUITE_P(
    Families, ChipFamilies,
    ::testing::Values(FamilyCase{"FTX", FT_DEVICE_X_SERIES, 128, FT_NOT_SUPPORTED, 0},
                      FamilyCase{"FT232H93C56", FT_DEVICE_232H, 128, FT_NOT_SUPPORTED, 0},
                      FamilyCase{"FT2232H93C46", FT_DEVICE_2232H, 64, FT_OK, kAn121},
                      FamilyCase{"FT2232H93C56", FT_DEVICE_2232H, 128, FT_OK, kAn121 + 128},
                      FamilyCase{"FT4232H93C66", FT_DEVICE_4232H, 256, FT_OK, kAn121 + 128}),
    [](const ::testing::TestParamInfo<FamilyCase>& info) { return std::string(info.param.name); });

// FTDI's library lists a dual or quad chip once per channel, and so does
// this one: the channel's letter on the serial number and the description,
// its number as the location's last digit. Every channel reaches the one
// EEPROM.
TEST(MultiPortChip, IsListedOncePerChannelAndProgrammedThroughAny) {
    const FamilyCase quad{"FT4232H", FT_DEVICE_4232H, 128, FT_OK, 0};
    test_support::FreshEmulatedFamilyChip({quad.type, quad.eepromWords}, InitialMemory(quad));
    DWORD count = 0;
    ASSERT_EQ(FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
    EXPECT_EQ(count, 4u);
    ASSERT_EQ(FT_CreateDeviceInfoList(&count), FT_OK);
    ASSERT_EQ(count, 4u);
    std::array<FT_DEVICE_LIST_INFO_NODE, 4> nodes{};
    ASSERT_EQ(FT_GetDeviceInfoList(nodes.data(), &count), FT_OK);
    for (DWORD channel = 0; channel < 4; ++channel) {
        EXPECT_EQ(nodes[channel].Type, FT_DEVICE_4232H);
        EXPECT_EQ(nodes[channel].LocId, test_support::kEmulatedLocation + channel + 1);
    }

    FT_HANDLE handle = nullptr;
    ASSERT_EQ(FT_Open(1, &handle), FT_OK);
    std::array<char, 64> serial{};
    std::array<char, 64> description{};
    ASSERT_EQ(FT_GetDeviceInfo(handle, nullptr, nullptr, serial.data(), description.data(), nullptr), FT_OK);
    EXPECT_STREQ(serial.data(), "FT654321B");
    EXPECT_STREQ(description.data(), "Board maker's description B");
    Record record(FamilyOf(quad).productId);
    ASSERT_EQ(FT_EE_Program(handle, &record.data), FT_OK);
    ASSERT_EQ(FT_Close(handle), FT_OK);
    const FamilyImage image = test_support::EmulatedImageBytes();
    EXPECT_EQ(eeprom::DecodeFamilyImage(FamilyOf(quad), image).contents.serialNumber, "J2000042");

    handle = nullptr;
    ASSERT_EQ(
        FT_OpenEx(reinterpret_cast<void*>(std::uintptr_t{nodes[3].LocId}), FT_OPEN_BY_LOCATION, &handle),
        FT_OK);
    EXPECT_EQ(FT_Close(handle), FT_OK);
}

struct RefusalCase {
    const char* name;
    FT_DEVICE type;
    unsigned eepromWords;
    enum { Valid, Blank, BadChecksum } memory;
    std::size_t descriptionLength;
    FT_STATUS status;
};

std::ostream& operator<<(std::ostream& out, const RefusalCase& c) {
    return out << c.name;
}

class FamilyRefusals : public ::testing::TestWithParam<RefusalCase> {};

// Each refusal comes before any write: the memory stays byte for byte.
TEST_P(FamilyRefusals, LeaveTheMemoryAsItWas) {
    const RefusalCase& c = GetParam();
    const FamilyCase profile{c.name, c.type, c.eepromWords, FT_OK, 0};
    FamilyImage memory = InitialMemory(profile);
    if (c.memory == RefusalCase::Blank) std::fill(memory.begin(), memory.end(), 0xFF);
    if (c.memory == RefusalCase::BadChecksum) memory[0x00] ^= 0x01;
    // None fitted: the file is what the memory would be; the chip shows none.
    test_support::FreshEmulatedFamilyChip({c.type, c.eepromWords}, memory);
    Record record(FamilyOf(profile).productId);
    record.description.assign(c.descriptionLength, 'd');
    record.Point();
    FT_HANDLE handle = nullptr;
    ASSERT_EQ(FT_Open(0, &handle), FT_OK);
    EXPECT_EQ(FT_EE_Program(handle, &record.data), c.status);
    EXPECT_EQ(FT_Close(handle), FT_OK);
    EXPECT_EQ(test_support::EmulatedImageBytes(), memory);
}

INSTANTIATE_TEST_SUITE_P(Refusals, FamilyRefusals,
                         ::testing::Values(RefusalCase{"BlankExternalEeprom", FT_DEVICE_2232H, 64,
                                                       RefusalCase::Blank, 4, FT_EEPROM_NOT_PROGRAMMED},
                                           RefusalCase{"InvalidExternalImage", FT_DEVICE_4232H, 128,
                                                       RefusalCase::BadChecksum, 4, FT_EEPROM_NOT_PROGRAMMED},
                                           RefusalCase{"NoEepromFitted", FT_DEVICE_232H, 0,
                                                       RefusalCase::Blank, 4, FT_EEPROM_NOT_PRESENT},
                                           RefusalCase{"ManufacturerAndDescriptionOver40", FT_DEVICE_X_SERIES,
                                                       128, RefusalCase::Valid, 37, FT_INVALID_PARAMETER},
                                           RefusalCase{"StringsOverTheFtxArea", FT_DEVICE_X_SERIES, 128,
                                                       RefusalCase::Valid, 30, FT_OTHER_ERROR}),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
