// The shared fields of every family's image: programmed over a chip's image,
// decoded back, every byte the tool does not own kept, the refusals, and the
// checksum ranges of the FT-X.
#include "eeprom/family_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "eeprom/chip_family.h"
#include "eeprom/chip_image.h"
#include "tests/eeprom/family_cases.h"

namespace {

using eeprom::ChipFamily;
using eeprom::DecodedImage;
using eeprom::EepromContents;
using eeprom::FamilyImage;

// Has 4 + 8 + 8 = 20 characters, and leaves release and the other fields outside the shared ones
// at their defaults, which the whole-record comparison in the first test relies on.
EepromContents LineContents() {
    EepromContents c;
    c.vendorId = 0x1234;
    c.productId = 0x5678;
    c.manufacturer = "VORT";
    c.description = "Tester \xC8";
    c.serialNumber = "J2000001";
    c.maxPowerMilliamps = 200;
    c.selfPowered = true;
    c.remoteWakeup = false;
    c.pullDownsInSuspend = true;
    c.serialNumberEnabled = true;
    return c;
}

// These texts have 4 + 28 + 8 = 40 characters, twice those of LineContents. Programming the line's
// record over them therefore leaves a tail of old string bytes that has to stay as it was.
EepromContents FactoryContents(const ChipFamily& family) {
    EepromContents c;
    c.vendorId = 0x0403;
    c.productId = family.productId;
    c.manufacturer = "FTDI";
    c.description = "A longer factory description";
    c.serialNumber = "FT123456";
    c.maxPowerMilliamps = 90;
    c.remoteWakeup = true;
    return c;
}

// The size is a parameter of its own because an external EEPROM can give one chip type a 128-byte
// or a 256-byte image.
struct FamilyCase {
    FT_DEVICE type;
    std::size_t imageBytes;  // as read from the chip
};

// Prints the size after the name, so that two cases of one type can be told apart in a failure.
std::ostream& operator<<(std::ostream& out, const FamilyCase& c) {
    return out << eeprom::FamilyOfType(c.type)->name << "/" << c.imageBytes;
}

class FamilyImageTest : public ::testing::TestWithParam<FamilyCase> {
protected:
    const ChipFamily& Family() const { return *eeprom::FamilyOfType(GetParam().type); }

    // A chip as it might come: every byte a pattern (its own configuration
    // and its user area), then a factory identity programmed over it.
    FamilyImage ChipImage() const {
        // The factor 7 is odd, so the pattern repeats no value within 256 bytes.
        // ProgramFamilyImage is called without asking FamilyRefusal first: it builds an image over
        // any pattern, even one that FamilyRefusal would turn down.
        FamilyImage image(GetParam().imageBytes);
        for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(0x3C ^ (i * 7));
        return eeprom::ProgramFamilyImage(Family(), image, FactoryContents(Family()));
    }
};

// The bytes programming owns (the pull-down, serial and power bits are
// checked through the decoded contents).
std::set<std::size_t> OwnedBytes(const ChipFamily& family, std::size_t imageBytes, const EepromContents& c) {
    // The manufacturer ID is left out, as the image does not hold it. For LineContents the strings
    // own 6 + 2 x 20 = 46 bytes.
    return family_cases::OwnedBytes(family, imageBytes,
                                    c.manufacturer.size() + c.description.size() + c.serialNumber.size());
}

TEST_P(FamilyImageTest, ProgramsTheSharedFieldsAndKeepsEveryOtherByte) {
    const FamilyImage before = ChipImage();
    const EepromContents line = LineContents();
    // ProgramFamilyImage returns an image and no status, so the refusal has to be asked for
    // beforehand. The last argument is the manufacturer ID's length, counted in the string budget.
    ASSERT_EQ(eeprom::FamilyRefusal(Family(), before, line, 2), FT_OK);
    const FamilyImage after = eeprom::ProgramFamilyImage(Family(), before, line);
    ASSERT_EQ(after.size(), before.size());

    const DecodedImage decoded = eeprom::DecodeFamilyImage(Family(), after);
    ASSERT_EQ(decoded.state, eeprom::ImageState::Programmed);
    EXPECT_TRUE(decoded.checksumOk);
    EepromContents expected = line;
    // The release belongs to the chip and is not programmed from the record, so the value read
    // before is the one expected after.
    expected.release = eeprom::DecodeFamilyImage(Family(), before).contents.release;
    EXPECT_EQ(decoded.contents, expected);

    // An owned byte may still hold bits that are kept; this loop checks only the bytes that are
    // wholly outside the tool's reach, including the tail of the longer factory texts.
    const std::set<std::size_t> owned = OwnedBytes(Family(), after.size(), line);
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (owned.count(i) == 0) {
            EXPECT_EQ(after[i], before[i]) << "byte 0x" << std::hex << i;
        }
    }
    if (Family().eepromTypeByte != 0) {
        EXPECT_EQ(owned.count(Family().eepromTypeByte), 0u) << "the EEPROM type is never the tool's";
    }
}

TEST_P(FamilyImageTest, RefusesTextsOverTheFamilysLimits) {
    const FamilyImage before = ChipImage();
    EepromContents c = LineContents();
    // With "VORT" this makes 37 characters, 41 together with the manufacturer, one over the limit.
    // The serial number is kept to one character so that it cannot be the cause.
    c.description = std::string(40 - c.manufacturer.size() + 1, 'd');
    c.serialNumber = "1";
    EXPECT_EQ(eeprom::FamilyRefusal(Family(), before, c, 0), FT_INVALID_PARAMETER) << "over 40";
    // Starts afresh, so that the previous breach does not hide the one under test.
    c = LineContents();
    c.serialNumber.assign(Family().maxSerialNumber + 1, 's');
    c.description = "d";
    EXPECT_EQ(eeprom::FamilyRefusal(Family(), before, c, 0), FT_INVALID_PARAMETER) << "serial too long";
    c = LineContents();
    const std::size_t capacity = eeprom::StringCapacity(Family(), before.size());
    c.serialNumber.assign(Family().maxSerialNumber, 's');
    // The minimum keeps the unsigned subtraction on the next line from wrapping when the area is
    // small. With a capacity of 48 and a serial number of 15, the manufacturer gets 20 and the
    // description 13.
    c.manufacturer.assign(std::min<std::size_t>(20, capacity - c.serialNumber.size()), 'm');
    c.description.assign(capacity - c.serialNumber.size() - c.manufacturer.size(), 'd');
    // In a larger memory, filling the area takes more than 40 characters of manufacturer and
    // description, so that limit answers first and the area's own limit cannot be seen.
    const bool withinForty = c.manufacturer.size() + c.description.size() <= 40;
    EXPECT_EQ(eeprom::FamilyRefusal(Family(), before, c, 0), withinForty ? FT_OK : FT_INVALID_PARAMETER)
        << "a full string area";
    if (withinForty) {
        // The texts are unchanged; a manufacturer ID of one character is enough to exceed the
        // budget, although it is not stored.
        EXPECT_EQ(eeprom::FamilyRefusal(Family(), before, c, 1), FT_OTHER_ERROR) << "one over";
    }
}

// A programming cut short after any of its words leaves an image that still
// holds a configuration: the next programming goes over it and repairs it.
TEST_P(FamilyImageTest, AProgrammingCutShortAnywhereIsRepairedByTheNext) {
    const FamilyImage before = ChipImage();
    EepromContents first = LineContents();
    // Two characters longer than the factory description, so the serial number's descriptor moves
    // and its pointer changes as well.
    first.description = "A description of 30 characters";
    const FamilyImage wanted = eeprom::ProgramFamilyImage(Family(), before, first);
    const std::size_t words = family_cases::DifferingWords(before, wanted).size();
    // Guards the loop below, which would prove little if hardly any word differed.
    ASSERT_GT(words, 10u);
    // Runs from nothing written up to all but the last differing word; a full count would be no
    // cut.
    for (std::size_t written = 0; written < words; ++written) {
        const FamilyImage cut = family_cases::CutShort(before, wanted, written);
        ASSERT_EQ(eeprom::FamilyRefusal(Family(), cut, LineContents(), 2), FT_OK) << written << " words";
        const FamilyImage repaired = eeprom::ProgramFamilyImage(Family(), cut, LineContents());
        const DecodedImage decoded = eeprom::DecodeFamilyImage(Family(), repaired);
        EXPECT_TRUE(decoded.checksumOk) << written << " words";
        EXPECT_EQ(decoded.contents.serialNumber, "J2000001") << written << " words";
    }
}

// The types with an external EEPROM appear at both sizes where both are possible here, because the
// 0x80 of a string pointer is only a flag in 128 bytes but part of the offset in 256.
INSTANTIATE_TEST_SUITE_P(Families, FamilyImageTest,
                         ::testing::Values(FamilyCase{FT_DEVICE_232R, 128},
                                           FamilyCase{FT_DEVICE_X_SERIES, 256},
                                           FamilyCase{FT_DEVICE_232H, 256}, FamilyCase{FT_DEVICE_2232H, 128},
                                           FamilyCase{FT_DEVICE_2232H, 256}, FamilyCase{FT_DEVICE_4232H, 128},
                                           FamilyCase{FT_DEVICE_4232H, 256}));

// An external EEPROM that holds no configuration gives nothing of the
// chip's own to keep: programming it is refused, and reading it says so.
// One that holds a configuration with a bad checksum is programmed over.
TEST(FamilyImageRefusal, AnExternalEepromWithoutAConfigurationIsRefused) {
    const ChipFamily& family = *eeprom::FamilyOfType(FT_DEVICE_2232H);
    // The base lacks bit 7 at 0x08 and so would itself be refused; programming it directly
    // supplies that bit and the string table, giving a valid image to spoil.
    const FamilyImage programmed = eeprom::ProgramFamilyImage(family, FamilyImage(128, 0x5A), LineContents());
    // The two statuses are kept apart because programming and reading judge the same image
    // differently: a bad checksum stops a read but not a repair.
    struct Case {
        const char* name;
        void (*spoil)(FamilyImage&);
        FT_STATUS program;
        FT_STATUS read;
    };
    // The cases that refuse programming break the attributes byte or the string table at 0x0E to
    // 0x13. The serial number's length 0x12 becomes the odd 0x13, or 0x70, which runs out of the
    // image: it starts 28 bytes after the first string, and 28 + 112 is already over 128. Clearing
    // 0x1A leaves the table whole, so programming may go on while reading fails.
    const Case cases[] = {
        {"programmed", [](FamilyImage&) {}, FT_OK, FT_OK},
        {"blank", [](FamilyImage& i) { std::fill(i.begin(), i.end(), 0xFF); }, FT_EEPROM_NOT_PROGRAMMED,
         FT_EEPROM_NOT_PROGRAMMED},
        {"erased", [](FamilyImage& i) { std::fill(i.begin(), i.end(), 0x00); }, FT_EEPROM_NOT_PROGRAMMED,
         FT_EEPROM_NOT_PROGRAMMED},
        {"no attributes bit 7", [](FamilyImage& i) { i[0x08] &= 0x7F; }, FT_EEPROM_NOT_PROGRAMMED,
         FT_EEPROM_NOT_PROGRAMMED},
        {"a pointer without its flag", [](FamilyImage& i) { i[0x10] &= 0x7F; }, FT_EEPROM_NOT_PROGRAMMED,
         FT_EEPROM_NOT_PROGRAMMED},
        {"an odd string length", [](FamilyImage& i) { i[0x13] |= 0x01; }, FT_EEPROM_NOT_PROGRAMMED,
         FT_EEPROM_NOT_PROGRAMMED},
        {"a string past the area", [](FamilyImage& i) { i[0x13] = 0x70; }, FT_EEPROM_NOT_PROGRAMMED,
         FT_EEPROM_NOT_PROGRAMMED},
        {"a bad checksum", [](FamilyImage& i) { i[0x00] ^= 0x01; }, FT_OK, FT_EEPROM_READ_FAILED},
        {"a descriptor not yet written", [](FamilyImage& i) { i[0x1A] = 0x00; }, FT_OK,
         FT_EEPROM_READ_FAILED},
    };
    for (const Case& c : cases) {
        // A fresh copy, so that the damage of one case does not carry over to the next.
        FamilyImage image = programmed;
        c.spoil(image);
        EXPECT_EQ(eeprom::FamilyRefusal(family, image, LineContents(), 2), c.program) << c.name;
        // ReadRefusal takes the raw image together with its decoding.
        EXPECT_EQ(eeprom::ReadRefusal(family, image, eeprom::DecodeChipImage(family, image)), c.read)
            << c.name;
    }
    // The FT-X keeps its configuration on the chip: a bad checksum there is
    // repaired, as on the FT232R.
    const ChipFamily& ftx = *eeprom::FamilyOfType(FT_DEVICE_X_SERIES);
    FamilyImage ftxImage = eeprom::ProgramFamilyImage(ftx, FamilyImage(256, 0), LineContents());
    ftxImage[0x00] ^= 0x01;
    EXPECT_EQ(eeprom::FamilyRefusal(ftx, ftxImage, LineContents(), 2), FT_OK);
}

// AN_201: the FT-X checksum leaves out the user words 0x12-0x3F and covers
// the factory block 0x40-0x4F.
TEST(FamilyImageChecksum, TheFtxChecksumCoversItsTwoRangesOnly) {
    const ChipFamily& ftx = *eeprom::FamilyOfType(FT_DEVICE_X_SERIES);
    const FamilyImage image = eeprom::ProgramFamilyImage(ftx, FamilyImage(256, 0), LineContents());
    const std::uint16_t checksum = eeprom::FamilyChecksum(ftx, image);
    // The first and last byte of the gap: word 0x12 starts at byte 0x24 and word 0x3F ends at byte
    // 0x7F.
    for (const std::size_t byte : {std::size_t{0x24}, std::size_t{0x7F}}) {
        FamilyImage changed = image;
        changed[byte] ^= 0x40;
        EXPECT_EQ(eeprom::FamilyChecksum(ftx, changed), checksum) << "user byte 0x" << std::hex << byte;
    }
    // These sit at the edges of the covered ranges: word 0x11 at 0x22, word 0x40 at 0x80, word
    // 0x4F at 0x9F, and 0xFD in word 0x7E, the last before the checksum word.
    for (const std::size_t byte :
         {std::size_t{0x00}, std::size_t{0x22}, std::size_t{0x80}, std::size_t{0x9F}, std::size_t{0xFD}}) {
        FamilyImage changed = image;
        changed[byte] ^= 0x40;
        EXPECT_NE(eeprom::FamilyChecksum(ftx, changed), checksum) << "byte 0x" << std::hex << byte;
    }
}

struct UserAreaCase {
    FT_DEVICE type;
    std::size_t imageBytes;
    FT_STATUS status;
    DWORD size;  // for "VORT", "J2", "Tester \xC8", "J2000001"
};

TEST(FamilyUserArea, FollowsAn121WhereItGivesAFigure) {
    // The 22 characters include the 2 of the manufacturer ID, which gives 2 x 26 = 52 bytes; a
    // 256-byte image adds its other 128 and gives 180.
    const unsigned an121 = 2 * (48 - (4 + 2 + 8 + 8));
    for (const UserAreaCase& test :
         {UserAreaCase{FT_DEVICE_232R, 128, FT_OK, an121}, UserAreaCase{FT_DEVICE_2232H, 128, FT_OK, an121},
          UserAreaCase{FT_DEVICE_2232H, 256, FT_OK, an121 + 128},
          UserAreaCase{FT_DEVICE_4232H, 256, FT_OK, an121 + 128},
          UserAreaCase{FT_DEVICE_232H, 256, FT_NOT_SUPPORTED, 7},
          UserAreaCase{FT_DEVICE_X_SERIES, 256, FT_NOT_SUPPORTED, 7}}) {
        const ChipFamily& family = *eeprom::FamilyOfType(test.type);
        SCOPED_TRACE(std::string(family.name) + "/" + std::to_string(test.imageBytes));
        // A value no supported case yields: where the answer is FT_NOT_SUPPORTED it has to be
        // found untouched.
        DWORD size = 7;
        EXPECT_EQ(eeprom::FamilyUserAreaSize(family, test.imageBytes, LineContents(), 2, size), test.status);
        EXPECT_EQ(size, test.size);
    }
}

}  // namespace
