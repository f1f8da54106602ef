// The family table: each row describes an image its own facts fit in, and
// the lookups find every row by its type and its release.
#include "eeprom/chip_family.h"

#include <gtest/gtest.h>

#include <set>

#include "eeprom/eeprom_image.h"

namespace {

using eeprom::ChipFamilies;
using eeprom::ChipFamily;

TEST(ChipFamilyTest, EveryRowFitsItsOwnImage) {
    for (const ChipFamily& family : ChipFamilies()) {
        SCOPED_TRACE(family.name);
        // Sizes and ranges in the table count 16-bit words, while string pointers and the type
        // byte are byte offsets, hence the doubling here and for lastStringWord.
        const std::size_t imageBytes = 2 * std::size_t{family.words};
        const unsigned checksumWord = family.words - 1;
        // The mask turns a pointer into an offset: in a 128-byte image 0x98 & 0x7F gives 0x18,
        // while in a 256-byte image the mask 0xFF leaves 0x80 as part of the offset.
        const std::size_t firstString = family.firstStringPointer & (imageBytes - 1);
        EXPECT_EQ(imageBytes & (imageBytes - 1), 0u) << "a power of two, so that pointers wrap";
        EXPECT_NE(family.firstStringPointer & 0x80, 0) << "a string pointer carries 0x80";
        EXPECT_LT(firstString, 2 * std::size_t{family.lastStringWord});
        EXPECT_LT(family.lastStringWord, checksumWord);
        // Fatal, since front() and back() are undefined on an empty list.
        ASSERT_FALSE(family.checksummed.empty());
        EXPECT_EQ(family.checksummed.front().first, 0u);
        // With 64 words the checksum is word 63, so the last range has to end at word 62.
        EXPECT_EQ(family.checksummed.back().last, checksumWord - 1) << "the checksum word closes the image";
        for (const eeprom::WordRange& range : family.readOnly) EXPECT_LT(range.last, checksumWord);
        if (family.eepromTypeByte != 0) {
            EXPECT_EQ(family.storage, eeprom::Storage::External);
            EXPECT_LT(family.eepromTypeByte, firstString) << "the type byte lies before the strings";
        }
        // A family with several channels may allow one character less: 14 will do there, 15 are
        // needed with one channel.
        EXPECT_GE(family.maxSerialNumber + (family.channels > 1 ? 1 : 0), 15u);
        if (family.layout == eeprom::ImageLayout::Ft232r) {
            EXPECT_EQ(imageBytes, eeprom::kImageSize) << "the FT232R layout's codec reads 128 bytes";
            EXPECT_EQ(firstString, 0x18u);
        }
    }
}

TEST(ChipFamilyTest, LookupsFindEachRowByTypeAndRelease) {
    std::set<FT_DEVICE> types;
    std::set<std::uint16_t> releases;
    for (const ChipFamily& family : ChipFamilies()) {
        // insert() yields false for a value already seen; with a shared type or release a lookup
        // could reach only one of the two rows.
        EXPECT_TRUE(types.insert(family.type).second) << family.name;
        EXPECT_TRUE(releases.insert(family.release).second) << family.name;
        // Addresses are compared, so a lookup has to return the table's own row and not an equal
        // copy.
        EXPECT_EQ(eeprom::FamilyOfType(family.type), &family);
        EXPECT_EQ(eeprom::FamilyOfRelease(family.release), &family);
    }
    EXPECT_EQ(eeprom::FamilyOfType(FT_DEVICE_UNKNOWN), nullptr);
    EXPECT_EQ(eeprom::FamilyOfRelease(0x0300), nullptr);
}

// The rows whose facts the codec's FT232R layout and libftdi1's detection
// by release rest on.
TEST(ChipFamilyTest, KnownRowsHoldTheirPublishedFacts) {
    const ChipFamily& ft232r = *eeprom::FamilyOfType(FT_DEVICE_232R);
    EXPECT_EQ(ft232r.release, 0x0600);
    EXPECT_EQ(ft232r.words, 64u);
    EXPECT_EQ(ft232r.firstStringPointer & 0x7F, 0x18);
    EXPECT_EQ(ft232r.writeRule, eeprom::WriteRule::Pairs);
    const ChipFamily& ftx = *eeprom::FamilyOfType(FT_DEVICE_X_SERIES);
    EXPECT_EQ(ftx.release, 0x1000);
    // Fatal because both ranges are indexed next. The words 0x12 to 0x3F between them, bytes 0x24
    // to 0x7F, stay out of the checksum.
    ASSERT_EQ(ftx.checksummed.size(), 2u);
    EXPECT_EQ(ftx.checksummed[0].last, 0x11u);
    EXPECT_EQ(ftx.checksummed[1].first, 0x40u);
    EXPECT_EQ(eeprom::FamilyOfType(FT_DEVICE_4232H)->channels, 4u);
    EXPECT_EQ(eeprom::FamilyOfType(FT_DEVICE_2232H)->channels, 2u);
}

}  // namespace
