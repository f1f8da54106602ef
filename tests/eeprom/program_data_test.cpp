// Which fields of a programming record reach the image of each chip type,
// and what reading writes back into a record.
#include "eeprom/program_data.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A record whose every option block asks for pull-downs, the serial number
// and the USB version, with distinct USB versions per block.
FT_PROGRAM_DATA RecordWithEveryBlockSet(DWORD version) {
    FT_PROGRAM_DATA data{};
    data.Version = version;
    // The flags are 0xFF rather than 1, so the tests also show that a non-zero value counts as
    // set.
    data.PullDownEnable = data.PullDownEnable5 = data.PullDownEnableR = 0xFF;
    data.SerNumEnable = data.SerNumEnable5 = data.SerNumEnableR = 0xFF;
    data.USBVersionEnable = data.USBVersionEnable5 = 0xFF;
    // Two different versions tell which block a result came from; 0x0000 in a result means neither
    // was taken.
    data.USBVersion = 0x0110;
    data.USBVersion5 = 0x0200;
    data.InvertRTS = 1;
    data.Cbus4 = FT_232R_CBUS_SLEEP;
    data.HighDriveIOs = 1;
    return data;
}

struct BlockCase {
    eeprom::ChipType type;
    DWORD version;
    bool optionsTaken;  // pull-downs and serial-number enable
    std::uint16_t usbVersion;
    bool ft232rBlockTaken;  // inverted lines, CBUS, high drive
};

class ProgramBlockTest : public ::testing::TestWithParam<BlockCase> {};

TEST_P(ProgramBlockTest, TakesOnlyTheChipsBlockWithinTheRecordsVersion) {
    const BlockCase& test = GetParam();
    const eeprom::EepromContents c =
        eeprom::ContentsFromProgramData(test.type, RecordWithEveryBlockSet(test.version));
    EXPECT_EQ(c.pullDownsInSuspend, test.optionsTaken);
    EXPECT_EQ(c.serialNumberEnabled, test.optionsTaken);
    EXPECT_EQ(c.usbVersion, test.usbVersion);
    // The record sets InvertRTS alone, and its 1 must arrive as bit 0x04 of the mask.
    EXPECT_EQ(c.invertedLines, test.ft232rBlockTaken ? 0x04 : 0x00);
    EXPECT_EQ(c.cbus[4], test.ft232rBlockTaken ? FT_232R_CBUS_SLEEP : 0);
    EXPECT_EQ(c.highDriveIOs, test.ft232rBlockTaken);
    EXPECT_EQ(c.release, eeprom::ChipRelease(test.type));
}

// The FT232R takes its own block at version 2. At version 1 its options stay off although the
// unsuffixed flags are 0xFF, yet USBVersion 0x0110 still arrives. The FT2232C takes the fields
// ending in 5 at version 1; at version 0 it gets neither the options nor a USB version.
INSTANTIATE_TEST_SUITE_P(Chips, ProgramBlockTest,
                         ::testing::Values(BlockCase{eeprom::ChipType::FT232R, 2, true, 0x0110, true},
                                           BlockCase{eeprom::ChipType::FT232R, 1, false, 0x0110, false},
                                           BlockCase{eeprom::ChipType::FT232B, 0, true, 0x0110, false},
                                           BlockCase{eeprom::ChipType::FT2232C, 1, true, 0x0200, false},
                                           BlockCase{eeprom::ChipType::FT2232C, 0, false, 0x0000, false}));

TEST(ProgramDataTest, TheFt232rBlockAloneDecidesTheFt232rOptions) {
    FT_PROGRAM_DATA data = RecordWithEveryBlockSet(2);
    // Only the R flags are cleared; the unsuffixed ones and those ending in 5 stay 0xFF, so a
    // fallback to either would turn the options on.
    data.PullDownEnableR = 0;
    data.SerNumEnableR = 0;
    const eeprom::EepromContents c = eeprom::ContentsFromProgramData(eeprom::ChipType::FT232R, data);
    EXPECT_FALSE(c.pullDownsInSuspend);
    EXPECT_FALSE(c.serialNumberEnabled);
    // The record leaves EndPointSize at 0, so 0x40 is not a copy of that field.
    EXPECT_EQ(c.endpointSize, 0x40);
}

TEST(ProgramDataTest, NullTextsProgramEmptyTexts) {
    FT_PROGRAM_DATA data{};
    data.Version = 2;
    const eeprom::EepromContents c = eeprom::ContentsFromProgramData(eeprom::ChipType::FT232R, data);
    EXPECT_EQ(c.manufacturer, "");
    EXPECT_EQ(c.description, "");
    EXPECT_EQ(c.serialNumber, "");
}

TEST(ProgramDataTest, ReadingFillsOnlyTheBuffersGivenAndKeepsTheirSizes) {
    eeprom::EepromContents c;
    // Longer than what is kept, like the serial number below: 40 characters are cut to 31 and 20
    // to 15, which with the terminator makes 32 and 16 bytes.
    c.manufacturer = std::string(40, 'M');
    c.description = "Device";
    c.serialNumber = std::string(20, 'S');
    char manufacturer[64];
    // Starts non-empty, so that the empty string expected below proves a write.
    char manufacturerId[16] = "XX";
    char serialNumber[64];
    std::memset(manufacturer, '#', sizeof manufacturer);
    std::memset(serialNumber, '#', sizeof serialNumber);
    FT_PROGRAM_DATA data{};
    data.Manufacturer = manufacturer;
    data.ManufacturerId = manufacturerId;
    data.SerialNumber = serialNumber;  // Description stays null
    eeprom::FillProgramData(eeprom::ChipType::FT232R, c, data);
    EXPECT_EQ(std::string(manufacturer), std::string(31, 'M'));
    // With 'M' at 0 to 30 and the terminator at 31, index 32 is the first byte that must keep its
    // filler.
    EXPECT_EQ(manufacturer[32], '#');
    EXPECT_EQ(std::string(manufacturerId), "");
    EXPECT_EQ(std::string(serialNumber), std::string(15, 'S'));
    EXPECT_EQ(serialNumber[16], '#');
    EXPECT_EQ(data.Description, nullptr);
}

TEST(ProgramDataTest, ReadingKeepsFieldsOutsideTheRecordsVersion) {
    eeprom::EepromContents c;
    c.serialNumberEnabled = true;
    c.cbus = {FT_232R_CBUS_PWRON, FT_232R_CBUS_RXLED, FT_232R_CBUS_TXLED, FT_232R_CBUS_TXRXLED,
              FT_232R_CBUS_SLEEP};
    c.endpointSize = 0x40;
    FT_PROGRAM_DATA data{};
    data.Version = 0;
    data.PnP = 7;
    // Differs from the PWRON in the contents, so an overwrite would show.
    data.Cbus0 = FT_232R_CBUS_CLK6;
    eeprom::FillProgramData(eeprom::ChipType::FT232R, c, data);
    EXPECT_EQ(data.Cbus0, FT_232R_CBUS_CLK6);
    EXPECT_EQ(data.EndPointSize, 0);
    EXPECT_EQ(data.SerNumEnableR, 0);
    EXPECT_EQ(data.PnP, 7);
    // The same record is filled again with only its version raised, so the version alone lets the
    // FT232R fields through.
    data.Version = 2;
    eeprom::FillProgramData(eeprom::ChipType::FT232R, c, data);
    EXPECT_EQ(data.Cbus0, FT_232R_CBUS_PWRON);
    EXPECT_EQ(data.EndPointSize, 0x40);
    EXPECT_EQ(data.SerNumEnableR, 1);
}

}  // namespace
