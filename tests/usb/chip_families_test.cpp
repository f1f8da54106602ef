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
#include "tests/eeprom/family_cases.h"
#include "usb/linked_exports.h"

namespace {

using eeprom::ChipFamily;
using eeprom::FamilyImage;
using family_cases::FamilyCase;
using family_cases::Record;
using family_cases::RefusalCase;

const ChipFamily& FamilyOf(const FamilyCase& c) {
    return family_cases::FamilyOf(c.type);
}

class ChipFamilies : public ::testing::TestWithParam<FamilyCase> {
protected:
    void SetUp() override {
        emulator_ = &test_support::FreshEmulatedFamilyChip(
            {GetParam().type, GetParam().eepromWords},
            family_cases::InitialMemory(GetParam().type, GetParam().eepromWords));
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
    const std::size_t imageBytes = family_cases::ImageBytes(c.eepromWords);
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
    const std::set<std::size_t> owned = family_cases::OwnedBytes(family, imageBytes, record);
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

INSTANTIATE_TEST_SUITE_P(Families, ChipFamilies, ::testing::ValuesIn(family_cases::kFamilyCases),
                         [](const ::testing::TestParamInfo<FamilyCase>& info) {
                             return std::string(info.param.name);
                         });

// FTDI's library lists a dual or quad chip once per channel, and so does
// this one: the channel's letter on the serial number and the description,
// its number as the location's last digit. Every channel reaches the one
// EEPROM.
TEST(MultiPortChip, IsListedOncePerChannelAndProgrammedThroughAny) {
    const FamilyCase quad{"FT4232H", FT_DEVICE_4232H, 128, FT_OK, 0};
    test_support::FreshEmulatedFamilyChip({quad.type, quad.eepromWords},
                                          family_cases::InitialMemory(quad.type, quad.eepromWords));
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

class FamilyRefusals : public ::testing::TestWithParam<RefusalCase> {};

// Each refusal comes before any write: the memory stays byte for byte.
TEST_P(FamilyRefusals, LeaveTheMemoryAsItWas) {
    const RefusalCase& c = GetParam();
    const FamilyImage memory = family_cases::RefusalMemory(c);
    // None fitted: the file is what the memory would be; the chip shows none.
    test_support::FreshEmulatedFamilyChip({c.type, c.eepromWords}, memory);
    Record record(family_cases::FamilyOf(c.type).productId);
    family_cases::SetRefusedTexts(c, record);
    FT_HANDLE handle = nullptr;
    ASSERT_EQ(FT_Open(0, &handle), FT_OK);
    EXPECT_EQ(FT_EE_Program(handle, &record.data), c.status);
    EXPECT_EQ(FT_Close(handle), FT_OK);
    EXPECT_EQ(test_support::EmulatedImageBytes(), memory);
}

INSTANTIATE_TEST_SUITE_P(Refusals, FamilyRefusals, ::testing::ValuesIn(family_cases::kRefusalCases),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
