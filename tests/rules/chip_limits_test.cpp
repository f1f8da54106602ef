// What each chip family takes of the tool's record, decided before a serial
// is reserved: a table of boundaries, and the same limits checked against
// the EEPROM codec that the bench and the libftdi1-based library refuse by,
// so that the tool never lets through what a library refuses, nor refuses
// what it takes.
#include "rules/chip_limits.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "eeprom/chip_family.h"
#include "eeprom/family_image.h"
#include "rules/programming_record.h"

namespace kalvane {

namespace {

using Kind = ChipRefusal::Kind;

// The tool's record ("VORT", "J2") with a description and serial of the
// given lengths.
struct ToolRecord {
    ToolRecord(std::size_t descriptionLength, std::size_t serialLength)
        : description(descriptionLength, 'd'), serial(serialLength, '7') {
        record = MakeProgrammingRecord(DeviceSettings{}, description.data(), serial.data());
    }
    std::string description;
    std::string serial;
    FT_PROGRAM_DATA record{};
};

std::optional<Kind> KindOn(FT_DEVICE type, std::size_t descriptionLength, std::size_t serialLength,
                           FT_STATUS eepromRead = FT_OK) {
    const ToolRecord tool(descriptionLength, serialLength);
    const std::optional<ChipRefusal> refusal = RefusalOnChip(tool.record, type, eepromRead);
    return refusal ? std::optional(refusal->kind) : std::nullopt;
}

TEST(ChipLimitsTest, EachRefusalAtItsBoundary) {
    struct Case {
        const char* name;
        FT_DEVICE type;
        std::size_t description;
        std::size_t serial;  // 0: none sent, FTDI's library makes up eight characters
        FT_STATUS eepromRead;
        std::optional<Kind> kind;
    };
    const Case cases[] = {
        // Manufacturer "VORT" and the description: 40 characters at most,
        // on any chip, one of no known family too.
        {"40 on an FT-X", FT_DEVICE_X_SERIES, 36, 1, FT_OK, std::nullopt},
        {"41 on an FT-X", FT_DEVICE_X_SERIES, 37, 1, FT_OK, Kind::ManufacturerAndDescription},
        {"41 on an FT232R", FT_DEVICE_232R, 37, 1, FT_OK, Kind::ManufacturerAndDescription},
        {"41 on an unknown chip", FT_DEVICE_UNKNOWN, 37, 8, FT_OK, Kind::ManufacturerAndDescription},
        {"40 on an unknown chip", FT_DEVICE_UNKNOWN, 36, 8, FT_EEPROM_NOT_PROGRAMMED, std::nullopt},
        // The four texts, "J2" and the serial included, within the string area.
        {"48 on an FT232R", FT_DEVICE_232R, 34, 8, FT_OK, std::nullopt},
        {"49 on an FT232R", FT_DEVICE_232R, 35, 8, FT_OK, Kind::Strings},
        {"47 on an FT2232H", FT_DEVICE_2232H, 33, 8, FT_OK, std::nullopt},
        {"48 on an FT4232H", FT_DEVICE_4232H, 34, 8, FT_OK, Kind::Strings},
        {"44 on an FT232H", FT_DEVICE_232H, 30, 8, FT_OK, std::nullopt},
        {"45 on an FT232H", FT_DEVICE_232H, 31, 8, FT_OK, Kind::Strings},
        {"43 on an FT-X", FT_DEVICE_X_SERIES, 29, 8, FT_OK, std::nullopt},
        {"44 on an FT-X", FT_DEVICE_X_SERIES, 30, 8, FT_OK, Kind::Strings},
        {"a made-up serial counts", FT_DEVICE_X_SERIES, 30, 0, FT_OK, Kind::Strings},
        {"48 on an FT2232C", FT_DEVICE_2232C, 34, 8, FT_OK, std::nullopt},
        // The serial number's own limit.
        {"serial of 14 on an FT2232H", FT_DEVICE_2232H, 4, 14, FT_OK, std::nullopt},
        {"serial of 15 on an FT4232H", FT_DEVICE_4232H, 4, 15, FT_OK, Kind::SerialNumber},
        {"serial of 15 on an FT232H", FT_DEVICE_232H, 4, 15, FT_OK, std::nullopt},
        {"serial of 16 on an FT232R", FT_DEVICE_232R, 4, 16, FT_OK, Kind::SerialNumber},
        // A blank or absent EEPROM, where programming keeps the chip's own
        // bytes; an image cut short reads otherwise and is programmed over.
        {"blank beside an FT2232H", FT_DEVICE_2232H, 4, 8, FT_EEPROM_NOT_PROGRAMMED, Kind::EepromBlank},
        {"none beside an FT232H", FT_DEVICE_232H, 4, 8, FT_EEPROM_NOT_PRESENT, Kind::EepromBlank},
        {"cut short beside an FT4232H", FT_DEVICE_4232H, 4, 8, FT_EEPROM_READ_FAILED, std::nullopt},
        {"texts first", FT_DEVICE_4232H, 37, 8, FT_EEPROM_NOT_PROGRAMMED, Kind::ManufacturerAndDescription},
        {"a blank FT232B is programmed whole", FT_DEVICE_BM, 4, 8, FT_EEPROM_NOT_PROGRAMMED, std::nullopt},
        {"an FT-X keeps its own memory", FT_DEVICE_X_SERIES, 4, 8, FT_EEPROM_NOT_PROGRAMMED, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KindOn(c.type, c.description, c.serial, c.eepromRead), c.kind) << c.name;
    }
    const ToolRecord over(37, 8);
    const std::optional<ChipRefusal> refusal = RefusalOnChip(over.record, FT_DEVICE_232R, FT_OK);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->characters, 41u);
    EXPECT_EQ(refusal->limit, 40u);
}

// Every family of the codec's table, at every EEPROM size it may have: the
// tool refuses a text exactly where FT_EE_Program's TextRefusal does, and a
// blank EEPROM exactly where FamilyRefusal does.
TEST(ChipLimitsTest, AgreeWithTheCodecOnEveryFamily) {
    for (const eeprom::ChipFamily& family : eeprom::ChipFamilies()) {
        SCOPED_TRACE(family.name);
        const ChipLimits* chip = LimitsOfChip(family.type);
        ASSERT_NE(chip, nullptr);
        EXPECT_EQ(std::string(chip->name), family.name);
        const bool external = family.storage == eeprom::Storage::External;
        const bool keepsOwnBytes = external && family.layout == eeprom::ImageLayout::Shared;
        EXPECT_EQ(chip->needsConfiguredEeprom, keepsOwnBytes);
        for (const std::size_t imageBytes : external
                                                ? std::vector<std::size_t>{128, 256}
                                                : std::vector<std::size_t>{2 * std::size_t{family.words}}) {
            for (std::size_t description = 0; description <= 45; ++description) {
                for (const std::size_t serial : {1, 8, 14, 15, 16}) {
                    eeprom::EepromContents contents;
                    contents.manufacturer = "VORT";
                    contents.description.assign(description, 'd');
                    contents.serialNumber.assign(serial, '7');
                    const bool codecTakes = eeprom::TextRefusal(family, imageBytes, contents, 2) == FT_OK;
                    EXPECT_EQ(!KindOn(family.type, description, serial).has_value(), codecTakes)
                        << imageBytes << " bytes, description " << description << ", serial " << serial;
                }
            }
        }
    }
}

}  // namespace

}  // namespace kalvane
