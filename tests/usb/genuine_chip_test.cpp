// The emulated FT232R's models as the libftdi1-based libraries meet them: a
// genuine chip writes its EEPROM in aligned 32-bit pairs (after the
// preparation sequence where that rule is on) and ignores an image whose
// checksum does not match; a clone stores every word at once and shows any
// programmed image; the two failure models end in a failed read-back.
#include <gtest/gtest.h>
#include <umockdev.h>

#include <array>
#include <cstddef>
#include <memory>
#include <string>

#include "eeprom/chip_type.h"
#include "eeprom/eeprom_image.h"
#include "emulated_chip.h"
#include "ftdi/d2xx.h"
#include "usb/ftdi_chip.h"
#include "usb/linked_exports.h"

namespace {

using test_support::EmulatedImage;
using test_support::FreshEmulatedChip;

std::uint16_t ImageWord(unsigned address) {
    const eeprom::EepromImage image = EmulatedImage();
    const std::size_t low = std::size_t{2} * address;
    return static_cast<std::uint16_t>(image[low] | image[low + 1] << 8);
}

std::unique_ptr<FtdiChip> OpenChip() {
    std::unique_ptr<FtdiChip> chip;
    EXPECT_EQ(FtdiChip::Open(
                  DefaultFtdiIds(), [](const ListedDevice&, std::size_t) { return true; }, chip),
              FT_OK);
    return chip;
}

TEST(GenuineChipModel, CommitsWholePairsPreparedOrNotByDefault) {
    FreshEmulatedChip(ChipModel::Genuine);
    std::unique_ptr<FtdiChip> chip = OpenChip();
    ASSERT_NE(chip, nullptr);
    ASSERT_EQ(chip->WriteWord(0x04, 0x1234), FT_OK);
    EXPECT_NE(ImageWord(0x04), 0x1234) << "staged only";
    ASSERT_EQ(chip->WriteWord(0x05, 0x5678), FT_OK);
    EXPECT_EQ(ImageWord(0x04), 0x1234);
    EXPECT_EQ(ImageWord(0x05), 0x5678);
}

TEST(GenuineChipModel, CommitsWholePairsOnlyAfterThePreparationWhenTheRuleIsOn) {
    Ft232rEmulator& emulator = FreshEmulatedChip(ChipModel::Genuine);
    ASSERT_TRUE(umockdev_in_mock_environment()) << "libumockdev-preload is not loaded";
    emulator.SetPreparationRequired(true);
    const std::uint16_t word10 = ImageWord(0x10);
    std::unique_ptr<FtdiChip> chip = OpenChip();
    ASSERT_NE(chip, nullptr);

    // Unprepared, a pair comes out as 0xFFFF.
    ASSERT_EQ(chip->WriteWord(0x04, 0x1234), FT_OK);
    ASSERT_EQ(chip->WriteWord(0x05, 0x5678), FT_OK);
    EXPECT_EQ(ImageWord(0x04), 0xFFFF);
    EXPECT_EQ(ImageWord(0x05), 0xFFFF);

    ASSERT_EQ(chip->PrepareWrites(), FT_OK);
    EXPECT_EQ(emulator.Latency(), 0x77);
    // A lone even word is only staged, and dropped.
    ASSERT_EQ(chip->WriteWord(0x10, 0xAAAA), FT_OK);
    EXPECT_EQ(ImageWord(0x10), word10);
    // The odd word commits the pair.
    ASSERT_EQ(chip->WriteWord(0x0C, 0x1111), FT_OK);
    ASSERT_EQ(chip->WriteWord(0x0D, 0x2222), FT_OK);
    EXPECT_EQ(ImageWord(0x0C), 0x1111);
    EXPECT_EQ(ImageWord(0x0D), 0x2222);
    EXPECT_EQ(ImageWord(0x10), word10);
    // A lone odd word commits whatever was staged: here the last even word.
    ASSERT_EQ(chip->WriteWord(0x21, 0x3333), FT_OK);
    EXPECT_EQ(ImageWord(0x21), 0x3333);
    EXPECT_EQ(ImageWord(0x20), 0x1111);

    // With the latency given back, writes are unprepared again.
    ASSERT_EQ(chip->FinishWrites(), FT_OK);
    EXPECT_EQ(emulator.Latency(), 16);
    ASSERT_EQ(chip->WriteWord(0x0C, 0x4444), FT_OK);
    ASSERT_EQ(chip->WriteWord(0x0D, 0x5555), FT_OK);
    EXPECT_EQ(ImageWord(0x0C), 0xFFFF);
}

TEST(CloneChipModel, StoresEveryWordAtOnce) {
    FreshEmulatedChip(ChipModel::Clone);
    std::unique_ptr<FtdiChip> chip = OpenChip();
    ASSERT_NE(chip, nullptr);
    ASSERT_EQ(chip->WriteWord(0x10, 0xAAAA), FT_OK);
    EXPECT_EQ(ImageWord(0x10), 0xAAAA);
    ASSERT_EQ(chip->WriteWord(0x21, 0x3333), FT_OK);
    EXPECT_EQ(ImageWord(0x21), 0x3333);
}

class BadChecksum : public ::testing::TestWithParam<ChipModel> {};

// A chip left with a programmed image whose checksum does not match: the
// genuine chip enumerates with its defaults, and neither library call hands
// the image's strings out as a good read (FT_EEPROM_READ_FAILED: the image
// is there, unlike a blank one's); programming repairs it.
TEST_P(BadChecksum, IsNeverReadAsAnIdentityAndProgrammingRepairsIt) {
    Ft232rEmulator& emulator = FreshEmulatedChip(GetParam());
    eeprom::EepromContents contents =
        eeprom::DecodeImage(eeprom::FactoryImage(eeprom::ChipType::FT232R, "J2000001")).contents;
    contents.description = "Demo";
    eeprom::EepromImage image = eeprom::EncodeImage(contents);
    image[0x7E] ^= 0x01;
    test_support::SetEmulatedImage(image);
    emulator.Replug();

    FT_HANDLE handle = nullptr;
    ASSERT_EQ(FT_Open(0, &handle), FT_OK);
    std::array<char, 64> shownSerial{};
    std::array<char, 64> shownDescription{};
    DWORD id = 0;
    ASSERT_EQ(FT_GetDeviceInfo(handle, nullptr, &id, shownSerial.data(), shownDescription.data(), nullptr),
              FT_OK);
    EXPECT_EQ(id, 0x04036001u);
    if (GetParam() == ChipModel::Genuine) {
        EXPECT_STREQ(shownSerial.data(), "");
        EXPECT_STREQ(shownDescription.data(), "FT232R USB UART");
    } else {
        EXPECT_STREQ(shownSerial.data(), "J2000001");
    }
    std::array<char, 64> readSerial{};
    FT_PROGRAM_DATA read{};
    read.Signature2 = 0xFFFFFFFF;
    read.SerialNumber = readSerial.data();
    EXPECT_EQ(FT_EE_Read(handle, &read), FT_EEPROM_READ_FAILED);
    EXPECT_STREQ(readSerial.data(), "");
    DWORD userArea = 0;
    EXPECT_EQ(FT_EE_UASize(handle, &userArea), FT_EEPROM_READ_FAILED);

    std::string description = "Demo";
    std::string serial = "J2000002";
    FT_PROGRAM_DATA record{};
    record.Signature2 = 0xFFFFFFFF;
    record.Version = 2;
    record.VendorId = 0x0403;
    record.ProductId = 0x6001;
    record.Description = description.data();
    record.SerialNumber = serial.data();
    record.SerNumEnableR = 1;
    ASSERT_EQ(FT_EE_Program(handle, &record), FT_OK);
    ASSERT_EQ(FT_Close(handle), FT_OK);
    const eeprom::DecodedImage decoded = eeprom::DecodeImage(EmulatedImage());
    EXPECT_TRUE(decoded.checksumOk);
    EXPECT_EQ(decoded.contents.serialNumber, "J2000002");

    emulator.Replug();
    ASSERT_EQ(FT_Open(0, &handle), FT_OK);
    ASSERT_EQ(FT_GetDeviceInfo(handle, nullptr, nullptr, shownSerial.data(), nullptr, nullptr), FT_OK);
    EXPECT_STREQ(shownSerial.data(), "J2000002");
    EXPECT_EQ(FT_EE_Read(handle, &read), FT_OK);
    EXPECT_STREQ(readSerial.data(), "J2000002");
    EXPECT_EQ(FT_Close(handle), FT_OK);
}

INSTANTIATE_TEST_SUITE_P(Models, BadChecksum, ::testing::Values(ChipModel::Genuine, ChipModel::Clone),
                         [](const ::testing::TestParamInfo<ChipModel>& info) {
                             return std::string(test_support::ModelName(info.param));
                         });

class FailingChip : public ::testing::TestWithParam<ChipModel> {};

// A chip that takes every write as accepted but holds something else: only
// the read-back after the writes finds it, and the serial is not reported as
// programmed.
TEST_P(FailingChip, EndsInWriteFailedThroughTheReadBack) {
    FreshEmulatedChip(GetParam());
    const eeprom::EepromImage before = EmulatedImage();
    std::string manufacturer = "VORT";
    std::string description = "Demo";
    std::string serial = "J2000001";
    FT_PROGRAM_DATA record{};
    record.Signature2 = 0xFFFFFFFF;
    record.Version = 2;
    record.VendorId = 0x0403;
    record.ProductId = 0x6001;
    record.Manufacturer = manufacturer.data();
    record.Description = description.data();
    record.SerialNumber = serial.data();
    record.SerNumEnableR = 1;
    FT_HANDLE handle = nullptr;
    ASSERT_EQ(FT_Open(0, &handle), FT_OK);
    EXPECT_EQ(FT_EE_Program(handle, &record), FT_EEPROM_WRITE_FAILED);
    EXPECT_EQ(FT_Close(handle), FT_OK);
    const eeprom::DecodedImage decoded = eeprom::DecodeImage(EmulatedImage());
    EXPECT_FALSE(decoded.state == eeprom::ImageState::Programmed && decoded.checksumOk &&
                 decoded.contents.serialNumber == serial);
    if (GetParam() == ChipModel::IgnoresWrites) {
        EXPECT_EQ(EmulatedImage(), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Models, FailingChip,
                         ::testing::Values(ChipModel::IgnoresWrites, ChipModel::AndsWrites),
                         [](const ::testing::TestParamInfo<ChipModel>& info) {
                             return std::string(test_support::ModelName(info.param));
                         });

}  // namespace
