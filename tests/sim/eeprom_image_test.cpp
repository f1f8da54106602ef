// The FT232R image layout: a hand-checked image, the string budget, the
// user-area size and images that cannot be read.
#include "sim/eeprom_image.h"

#include <gtest/gtest.h>

#include "ftdi/d2xx.h"

namespace {

using ftdi_bench::DecodeImage;
using ftdi_bench::EepromContents;
using ftdi_bench::EepromImage;
using ftdi_bench::EncodeImage;
using ftdi_bench::ImageState;

EepromContents HandCheckedContents() {
    EepromContents c;
    c.vendorId = 0x0403;
    c.productId = 0x6001;
    c.release = 0x0600;
    c.manufacturer = "VORT";
    c.description = "Tester";
    c.serialNumber = "AB000001";
    c.maxPowerMilliamps = 100;
    c.remoteWakeup = true;
    c.pullDownsInSuspend = true;
    c.serialNumberEnabled = true;
    c.usbVersion = 0x0110;
    c.highDriveIOs = true;
    c.endpointSize = 0x40;
    c.invertedLines = 0x81;  // TXD and RI
    c.cbus = {FT_232R_CBUS_TXLED, FT_232R_CBUS_RXLED, FT_232R_CBUS_TXDEN, FT_232R_CBUS_PWRON,
              FT_232R_CBUS_SLEEP};
    return c;
}

// Worked out by hand from the chip's published layout; the checksum 0xE075
// was computed separately from the published algorithm.
const EepromImage kHandCheckedImage = {
    0x04, 0x40, 0x03, 0x04, 0x01, 0x60, 0x00, 0x06, 0xA0, 0x32, 0x0C, 0x81, 0x10, 0x01, 0x98, 0x0A,
    0xA2, 0x0E, 0xB0, 0x12, 0x23, 0x10, 0x05, 0x00, 0x0A, 0x03, 0x56, 0x00, 0x4F, 0x00, 0x52, 0x00,
    0x54, 0x00, 0x0E, 0x03, 0x54, 0x00, 0x65, 0x00, 0x73, 0x00, 0x74, 0x00, 0x65, 0x00, 0x72, 0x00,
    0x12, 0x03, 0x41, 0x00, 0x42, 0x00, 0x30, 0x00, 0x30, 0x00, 0x30, 0x00, 0x30, 0x00, 0x30, 0x00,
    0x31, 0x00, 0x02, 0x03, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x75, 0xE0,
};

TEST(EepromImageTest, EncodesTheHandCheckedImage) {
    EXPECT_EQ(EncodeImage(HandCheckedContents()), kHandCheckedImage);
    EXPECT_EQ(ftdi_bench::ImageChecksum(kHandCheckedImage), 0xE075);
}

TEST(EepromImageTest, DecodesTheHandCheckedImage) {
    const ftdi_bench::DecodedImage decoded = DecodeImage(kHandCheckedImage);
    EXPECT_EQ(decoded.state, ImageState::Programmed);
    EXPECT_TRUE(decoded.checksumOk);
    EXPECT_EQ(decoded.contents, HandCheckedContents());
}

TEST(EepromImageTest, AChangedByteSpoilsTheChecksumOnly) {
    EepromImage image = kHandCheckedImage;
    image[0x09] = 0x33;
    const ftdi_bench::DecodedImage decoded = DecodeImage(image);
    EXPECT_EQ(decoded.state, ImageState::Programmed);
    EXPECT_FALSE(decoded.checksumOk);
    EXPECT_EQ(decoded.contents.maxPowerMilliamps, 102);
}

TEST(EepromImageTest, EightBitTextsSurviveTheRoundTrip) {
    EepromContents c = HandCheckedContents();
    c.description = "\xC8\x65\x73ky \x9A\xFF\x01";  // code page 1250 bytes, 0xFF and a control byte
    EXPECT_EQ(DecodeImage(EncodeImage(c)).contents, c);
}

struct BudgetCase {
    std::size_t manufacturer, description, serialNumber;
    bool fits;
    unsigned userAreaSize;  // when it fits
};

class ImageStringBudgetTest : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(ImageStringBudgetTest, FitsUpTo46CharactersAndLeavesTheRestAsUserArea) {
    const BudgetCase& test = GetParam();
    EepromContents c = HandCheckedContents();
    c.manufacturer.assign(test.manufacturer, 'M');
    c.description.assign(test.description, 'D');
    c.serialNumber.assign(test.serialNumber, 'S');
    EXPECT_EQ(ftdi_bench::StringsFit(c), test.fits);
    if (!test.fits) return;
    EXPECT_EQ(ftdi_bench::UserAreaSize(c), test.userAreaSize);
    // The vendor's figure for a two-character manufacturer ID.
    const unsigned manufacturerId = 2;
    EXPECT_EQ(test.userAreaSize,
              (48 - (test.manufacturer + manufacturerId + test.description + test.serialNumber)) * 2);
    const ftdi_bench::DecodedImage decoded = DecodeImage(EncodeImage(c));
    EXPECT_TRUE(decoded.checksumOk);
    EXPECT_EQ(decoded.contents, c);
}

INSTANTIATE_TEST_SUITE_P(Budgets, ImageStringBudgetTest,
                         ::testing::Values(BudgetCase{0, 0, 0, true, 92}, BudgetCase{4, 15, 8, true, 38},
                                           BudgetCase{4, 34, 8, true, 0}, BudgetCase{0, 46, 0, true, 0},
                                           BudgetCase{4, 35, 8, false, 0}, BudgetCase{47, 0, 0, false, 0},
                                           BudgetCase{16, 16, 15, false, 0}));

TEST(EepromImageTest, ABlankImageIsNotProgrammed) {
    EXPECT_EQ(DecodeImage(ftdi_bench::BlankImage()).state, ImageState::Blank);
}

struct UnreadableCase {
    const char* what;
    std::size_t offset;
    std::uint8_t value;
};

class UnreadableImageTest : public ::testing::TestWithParam<UnreadableCase> {};

TEST_P(UnreadableImageTest, IsReportedAsUnreadable) {
    EepromImage image = kHandCheckedImage;
    image[GetParam().offset] = GetParam().value;
    EXPECT_EQ(DecodeImage(image).state, ImageState::Unreadable) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Images, UnreadableImageTest,
                         ::testing::Values(UnreadableCase{"pointer without its flag", 0x0E, 0x18},
                                           UnreadableCase{"odd length", 0x11, 0x0D},
                                           UnreadableCase{"length below the header", 0x13, 0x00},
                                           UnreadableCase{"descriptor over the checksum", 0x12, 0xF0},
                                           UnreadableCase{"descriptor length differs from the pointer's",
                                                          0x22, 0x0C},
                                           UnreadableCase{"not a string descriptor", 0x31, 0x02}));

}  // namespace
