// The FT232R image layout: a hand-checked image, the string budget, the
// user-area size, the bytes programming keeps and images that cannot be read.
#include "eeprom/eeprom_image.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "ftdi/d2xx.h"

namespace {

// The record behind kHandCheckedImage; a change here needs the same change in those bytes and in
// their checksum. Power is stored in units of 2 mA, so 100 becomes 0x32 at 0x09, and the two flags
// pullDownsInSuspend and serialNumberEnabled give 0x04 | 0x08 = 0x0C at 0x0A.
eeprom::EepromContents HandCheckedContents() {
    eeprom::EepromContents c;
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
    // Two codes share a byte, the lower-numbered pin in the low half: TXLED (3) and RXLED (2) make
    // 0x23 at 0x14, TXDEN (0) and PWRON (1) make 0x10 at 0x15, and SLEEP (5) stands alone at 0x16.
    c.cbus = {FT_232R_CBUS_TXLED, FT_232R_CBUS_RXLED, FT_232R_CBUS_TXDEN, FT_232R_CBUS_PWRON,
              FT_232R_CBUS_SLEEP};
    return c;
}

// Worked out by hand from the chip's published layout; the checksum 0x40B5
// was computed separately from the published algorithm.
const eeprom::EepromImage kHandCheckedImage = {
    0x04, 0x40, 0x03, 0x04, 0x01, 0x60, 0x00, 0x06, 0xA0, 0x32, 0x0C, 0x81, 0x10, 0x01, 0x98, 0x0A,
    0xA2, 0x0E, 0xB0, 0x12, 0x23, 0x10, 0x05, 0x00, 0x0A, 0x03, 0x56, 0x00, 0x4F, 0x00, 0x52, 0x00,
    0x54, 0x00, 0x0E, 0x03, 0x54, 0x00, 0x65, 0x00, 0x73, 0x00, 0x74, 0x00, 0x65, 0x00, 0x72, 0x00,
    0x12, 0x03, 0x41, 0x00, 0x42, 0x00, 0x30, 0x00, 0x30, 0x00, 0x30, 0x00, 0x30, 0x00, 0x30, 0x00,
    0x31, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xB5, 0x40,
};

// Without a base image the bytes the record does not set are zero, which lets the whole array be
// compared. The checksum is stored low byte first, so 0x40B5 ends the image as 0xB5, 0x40.
TEST(EepromImageTest, EncodesTheHandCheckedImage) {
    EXPECT_EQ(eeprom::EncodeImage(HandCheckedContents()), kHandCheckedImage);
    EXPECT_EQ(eeprom::ImageChecksum(kHandCheckedImage), 0x40B5);
}

TEST(EepromImageTest, DecodesTheHandCheckedImage) {
    const eeprom::DecodedImage decoded = eeprom::DecodeImage(kHandCheckedImage);
    EXPECT_EQ(decoded.state, eeprom::ImageState::Programmed);
    EXPECT_TRUE(decoded.checksumOk);
    EXPECT_EQ(decoded.contents, HandCheckedContents());
}

// A bad checksum is reported beside the contents and does not stop decoding: the new byte 0x33 is
// 51 units of 2 mA, hence 102.
TEST(EepromImageTest, AChangedByteSpoilsTheChecksumOnly) {
    eeprom::EepromImage image = kHandCheckedImage;
    image[0x09] = 0x33;
    const eeprom::DecodedImage decoded = eeprom::DecodeImage(image);
    EXPECT_EQ(decoded.state, eeprom::ImageState::Programmed);
    EXPECT_FALSE(decoded.checksumOk);
    EXPECT_EQ(decoded.contents.maxPowerMilliamps, 102);
}

TEST(EepromImageTest, EightBitTextsSurviveTheRoundTrip) {
    eeprom::EepromContents c = HandCheckedContents();
    // Bytes from 0x80 up are negative where char is signed, so they show whether each text byte
    // comes back unchanged from its 16-bit unit in the image.
    c.description = "\xC8\x65\x73ky \x9A\xFF\x01";  // code page 1250 bytes, 0xFF and a control byte
    EXPECT_EQ(eeprom::DecodeImage(eeprom::EncodeImage(c)).contents, c);
}

// Programming over an image whose user area holds a customer's data: the
// bytes after the strings, byte 0x17 and the bits of 0x00, 0x08 and 0x0A that
// the record does not name keep their values; the rest is the image from
// zeros.
TEST(EepromImageTest, KeepsTheUserAreaAndTheBytesItDoesNotOwn) {
    eeprom::EepromImage base{};
    // The pattern differs from byte to byte, so a kept byte that was moved or cleared would show
    // up.
    for (std::size_t i = 0; i < base.size(); ++i) base[i] = static_cast<std::uint8_t>(0x5A ^ i);
    const eeprom::EepromImage image = eeprom::EncodeImage(HandCheckedContents(), base);
    // The strings start at 0x18 and take three 2-byte headers and 2 bytes for each of the 4 + 6 +
    // 8 characters: 24 + 6 + 36 = 66, or 0x42.
    const std::size_t stringsEnd = 0x42;
    for (std::size_t i = stringsEnd; i < 0x7E; ++i) EXPECT_EQ(image[i], base[i]) << "byte " << i;
    EXPECT_EQ(image[0x17], base[0x17]);
    // Only the masked bits may change. The base bytes 0x5A, 0x52 and 0x50 at 0x00, 0x08 and 0x0A
    // become 0x5C, 0xB2 and 0x4C.
    EXPECT_EQ(image[0x00], (base[0x00] & ~0x06) | 0x04);
    EXPECT_EQ(image[0x08], (base[0x08] & ~0x60) | 0xA0);
    EXPECT_EQ(image[0x0A], (base[0x0A] & ~0x1C) | 0x0C);
    // Undo what was kept, so that one comparison covers the remaining bytes. The checksum has to
    // be replaced too, because it was computed over the pattern.
    eeprom::EepromImage fromZeros = image;
    std::fill(fromZeros.begin() + stringsEnd, fromZeros.begin() + 0x7E, 0);
    fromZeros[0x17] = 0;
    fromZeros[0x00] = 0x04;
    fromZeros[0x08] = 0xA0;
    fromZeros[0x0A] = 0x0C;
    fromZeros[0x7E] = kHandCheckedImage[0x7E];
    fromZeros[0x7F] = kHandCheckedImage[0x7F];
    EXPECT_EQ(fromZeros, kHandCheckedImage);
    const eeprom::DecodedImage decoded = eeprom::DecodeImage(image);
    EXPECT_TRUE(decoded.checksumOk);
    EXPECT_EQ(decoded.contents, HandCheckedContents());
}

// Lengths only, as the budget depends on no other property of the texts. The manufacturer ID is
// passed to the budget functions as a length and has no place in EepromContents.
struct BudgetCase {
    std::size_t manufacturer, manufacturerId, description, serialNumber;
    bool fits;
    unsigned userAreaSize;  // when it fits
};

class ImageStringBudgetTest : public ::testing::TestWithParam<BudgetCase> {};

// AN_121: the four texts, the manufacturer ID counted although the image
// does not hold it, leave 2 x (48 - characters) bytes; more do not fit.
TEST_P(ImageStringBudgetTest, FitsUpTo48CharactersWithTheManufacturerId) {
    const BudgetCase& test = GetParam();
    eeprom::EepromContents c = HandCheckedContents();
    c.manufacturer.assign(test.manufacturer, 'M');
    c.description.assign(test.description, 'D');
    c.serialNumber.assign(test.serialNumber, 'S');
    EXPECT_EQ(eeprom::StringsFit(c, test.manufacturerId), test.fits);
    // The user-area size has a meaning only for texts that fit, and an image is encoded only for
    // those.
    if (!test.fits) return;
    EXPECT_EQ(eeprom::UserAreaSize(c, test.manufacturerId), test.userAreaSize);
    const eeprom::DecodedImage decoded = eeprom::DecodeImage(eeprom::EncodeImage(c));
    EXPECT_TRUE(decoded.checksumOk);
    EXPECT_EQ(decoded.contents, c);
}

// The cases sit on both sides of 48 characters: 4 + 2 + 34 + 8 leaves 0 bytes and one more is
// refused. With no text the three headers still take 6 bytes, so 0x1E to 0x7D remain, which is 96.
// A description of 48 passes, so the limit of 40 on manufacturer and description is not applied by
// StringsFit.
INSTANTIATE_TEST_SUITE_P(
    Budgets, ImageStringBudgetTest,
    ::testing::Values(BudgetCase{0, 0, 0, 0, true, 96}, BudgetCase{4, 2, 15, 8, true, 38},
                      BudgetCase{4, 2, 34, 8, true, 0}, BudgetCase{4, 2, 35, 8, false, 0},
                      BudgetCase{4, 0, 36, 8, true, 0}, BudgetCase{4, 5, 31, 8, true, 0},
                      BudgetCase{4, 5, 32, 8, false, 0}, BudgetCase{0, 0, 48, 0, true, 0},
                      BudgetCase{49, 0, 0, 0, false, 0}, BudgetCase{16, 0, 16, 17, false, 0}));

TEST(EepromImageTest, ABlankImageIsNotProgrammed) {
    EXPECT_EQ(eeprom::DecodeImage(eeprom::BlankImage()).state, eeprom::ImageState::Blank);
}

// One byte of the hand-checked image to overwrite. The checksum is not corrected afterwards, so a
// broken string layout has to win over a mere checksum error.
struct UnreadableCase {
    const char* what;
    std::size_t offset;
    std::uint8_t value;
};

class UnreadableImageTest : public ::testing::TestWithParam<UnreadableCase> {};

TEST_P(UnreadableImageTest, IsReportedAsUnreadable) {
    eeprom::EepromImage image = kHandCheckedImage;
    image[GetParam().offset] = GetParam().value;
    EXPECT_EQ(eeprom::DecodeImage(image).state, eeprom::ImageState::Unreadable) << GetParam().what;
}

// Each value breaks one rule of the string table. For the descriptor over the checksum, 0xF0
// points at 0x70, and with the serial number's length 0x12 it would end at 0x82, past 0x7E.
// Offsets 0x22 and 0x31 lie in the descriptors themselves: the description's length byte and the
// serial number's type byte.
INSTANTIATE_TEST_SUITE_P(Images, UnreadableImageTest,
                         ::testing::Values(UnreadableCase{"pointer without its flag", 0x0E, 0x18},
                                           UnreadableCase{"odd length", 0x11, 0x0D},
                                           UnreadableCase{"length below the header", 0x13, 0x00},
                                           UnreadableCase{"descriptor over the checksum", 0x12, 0xF0},
                                           UnreadableCase{"descriptor length differs from the pointer's",
                                                          0x22, 0x0C},
                                           UnreadableCase{"not a string descriptor", 0x31, 0x02}));

}  // namespace
