// The image FT_EE_Program leaves on the emulated chip, decoded by the
// bench's decoder and by libftdi1's own, against the settings written; on
// the genuine chip's model, also after each serial change a line makes and
// for a description of every length the strings leave room for; and the
// images of the later families, each from its board maker's memory.
#include <ftdi.h>
#include <gtest/gtest.h>
#include <umockdev.h>

#include <ostream>
#include <string>

#include "emulated_chip.h"
#include "ftdi/d2xx.h"
#include "tests/eeprom/family_cases.h"
#include "usb/linked_exports.h"

namespace {

struct Settings {
    const char* name;
    WORD vendorId;
    WORD productId;
    const char* manufacturer;
    const char* description;
    const char* serialNumber;
    WORD maxPower;
    bool selfPowered;
    bool remoteWakeup;
    bool pullDowns;
    bool serialNumberEnabled;
};

// Test names show the case's name, not its bytes.
void PrintTo(const Settings& c, std::ostream* os) {
    *os << c.name;
}

// What libftdi1 reads and decodes from the chip.
struct LibftdiView {
    int vendorId = -1, productId = -1, maxPower = -1, selfPowered = -1, remoteWakeup = -1, pullDowns = -1,
        useSerial = -1;
    char manufacturer[64] = {}, description[64] = {}, serialNumber[64] = {};
};

LibftdiView ReadWithLibftdi(int vendorId, int productId) {
    LibftdiView view;
    ftdi_context* ftdi = ftdi_new();
    EXPECT_EQ(ftdi_usb_open(ftdi, vendorId, productId), 0) << ftdi_get_error_string(ftdi);
    EXPECT_EQ(ftdi_read_eeprom(ftdi), 0) << ftdi_get_error_string(ftdi);
    EXPECT_EQ(ftdi_eeprom_decode(ftdi, 0), 0) << ftdi_get_error_string(ftdi);
    ftdi_get_eeprom_value(ftdi, VENDOR_ID, &view.vendorId);
    ftdi_get_eeprom_value(ftdi, PRODUCT_ID, &view.productId);
    ftdi_get_eeprom_value(ftdi, MAX_POWER, &view.maxPower);
    ftdi_get_eeprom_value(ftdi, SELF_POWERED, &view.selfPowered);
    ftdi_get_eeprom_value(ftdi, REMOTE_WAKEUP, &view.remoteWakeup);
    ftdi_get_eeprom_value(ftdi, SUSPEND_PULL_DOWNS, &view.pullDowns);
    ftdi_get_eeprom_value(ftdi, USE_SERIAL, &view.useSerial);
    ftdi_eeprom_get_strings(ftdi, view.manufacturer, sizeof view.manufacturer, view.description,
                            sizeof view.description, view.serialNumber, sizeof view.serialNumber);
    ftdi_usb_close(ftdi);
    ftdi_free(ftdi);
    return view;
}

void Program(const Settings& s) {
    std::string manufacturer = s.manufacturer, description = s.description, serial = s.serialNumber;
    FT_PROGRAM_DATA data{};
    data.Signature2 = 0xFFFFFFFF;
    data.Version = 2;
    data.VendorId = s.vendorId;
    data.ProductId = s.productId;
    data.Manufacturer = manufacturer.data();
    data.Description = description.data();
    data.SerialNumber = serial.data();
    data.MaxPower = s.maxPower;
    data.SelfPowered = s.selfPowered;
    data.RemoteWakeup = s.remoteWakeup;
    // As the tool fills the record: each family takes its own block's flags.
    data.PullDownEnable = data.PullDownEnableR = s.pullDowns ? 0xFF : 0;
    data.SerNumEnable = data.SerNumEnableR = s.serialNumberEnabled ? 0xFF : 0;
    FT_HANDLE handle = nullptr;
    ASSERT_EQ(FT_Open(0, &handle), FT_OK);
    ASSERT_EQ(FT_EE_Program(handle, &data), FT_OK);
    ASSERT_EQ(FT_Close(handle), FT_OK);
}

// libftdi1's decoder of the chip's EEPROM, after a re-plug (the chip shows
// new IDs only after it re-enumerates), against `s` field by field.
void ExpectLibftdiSees(Ft232rEmulator& emulator, const Settings& s) {
    emulator.Replug();
    const LibftdiView libftdi = ReadWithLibftdi(s.vendorId, s.productId);
    EXPECT_EQ(libftdi.vendorId, s.vendorId);
    EXPECT_EQ(libftdi.productId, s.productId);
    EXPECT_STREQ(libftdi.manufacturer, s.manufacturer);
    EXPECT_STREQ(libftdi.description, s.description);
    EXPECT_STREQ(libftdi.serialNumber, s.serialNumber);
    EXPECT_EQ(libftdi.maxPower, s.maxPower);
    EXPECT_EQ(libftdi.selfPowered != 0, s.selfPowered);
    EXPECT_EQ(libftdi.remoteWakeup != 0, s.remoteWakeup);
    EXPECT_EQ(libftdi.pullDowns != 0, s.pullDowns);
    EXPECT_EQ(libftdi.useSerial != 0, s.serialNumberEnabled);
}

class BothDecoders : public ::testing::TestWithParam<Settings> {};

TEST_P(BothDecoders, AgreeWithTheSettingsFieldByField) {
    Ft232rEmulator& emulator = test_support::FreshEmulatedChip();
    ASSERT_TRUE(umockdev_in_mock_environment()) << "libumockdev-preload is not loaded";
    const Settings& s = GetParam();
    ASSERT_NO_FATAL_FAILURE(Program(s));

    const eeprom::DecodedImage bench = eeprom::DecodeImage(test_support::EmulatedImage());
    ASSERT_EQ(bench.state, eeprom::ImageState::Programmed);
    EXPECT_TRUE(bench.checksumOk);
    EXPECT_EQ(bench.contents.vendorId, s.vendorId);
    EXPECT_EQ(bench.contents.productId, s.productId);
    EXPECT_EQ(bench.contents.manufacturer, s.manufacturer);
    EXPECT_EQ(bench.contents.description, s.description);
    EXPECT_EQ(bench.contents.serialNumber, s.serialNumber);
    EXPECT_EQ(bench.contents.maxPowerMilliamps, s.maxPower);
    EXPECT_EQ(bench.contents.selfPowered, s.selfPowered);
    EXPECT_EQ(bench.contents.remoteWakeup, s.remoteWakeup);
    EXPECT_EQ(bench.contents.pullDownsInSuspend, s.pullDowns);
    EXPECT_EQ(bench.contents.serialNumberEnabled, s.serialNumberEnabled);

    ExpectLibftdiSees(emulator, s);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, BothDecoders,
    ::testing::Values(Settings{"LineDefaults", 0x0403, 0x6001, "VORT", "Demo", "J2000001", 150, false, true,
                               false, true},
                      Settings{"SelfPoweredOwnIds", 0x1234, 0x5678, "ACME", "Sensor board", "SB-000042", 100,
                               true, false, true, false},
                      // 48 characters with no manufacturer ID; a serial of
                      // FTDI's longest, 15 characters.
                      Settings{"FullStringBudget", 0x0403, 0x6015, "Manufacturer Name", "Product Descript",
                               "SN0123456789ABC", 500, false, false, false, true}),
    [](const ::testing::TestParamInfo<Settings>& info) { return std::string(info.param.name); });

struct SerialChange {
    const char* name;
    const char* from;
    const char* to;
};

void PrintTo(const SerialChange& c, std::ostream* os) {
    *os << c.name;
}

Settings LineSettings(const char* description, const char* serialNumber) {
    return Settings{"", 0x0403, 0x6001, "VORT", description, serialNumber, 150, false, true, false, true};
}

class SerialChanges : public ::testing::TestWithParam<SerialChange> {};

// A chip programmed with one serial and then with the next, on the genuine
// chip's model: only the pairs that differ are written the second time.
TEST_P(SerialChanges, LeaveTheImageLibftdi1Decodes) {
    Ft232rEmulator& emulator = test_support::FreshEmulatedChip(ChipModel::Genuine);
    const SerialChange& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Program(LineSettings("Demo board", c.from)));
    ASSERT_NO_FATAL_FAILURE(Program(LineSettings("Demo board", c.to)));
    ExpectLibftdiSees(emulator, LineSettings("Demo board", c.to));
}

INSTANTIATE_TEST_SUITE_P(Serials, SerialChanges,
                         ::testing::Values(SerialChange{"Units", "J2000001", "J2000002"},
                                           SerialChange{"Tens", "J2000009", "J2000010"},
                                           SerialChange{"Hundreds", "J2000099", "J2000100"},
                                           SerialChange{"Thousands", "J2000999", "J2001000"},
                                           SerialChange{"TensOfThousands", "J2009999", "J2010000"},
                                           SerialChange{"HundredsOfThousands", "J2099999", "J2100000"},
                                           SerialChange{"NineToTen", "9", "10"},
                                           SerialChange{"FiveToSixDigits", "99999", "100000"},
                                           SerialChange{"FactorySerialToTheLine", "FT000001", "J2000001"}),
                         [](const ::testing::TestParamInfo<SerialChange>& info) {
                             return std::string(info.param.name);
                         });

// Every description length from 0 to what the manufacturer and an 8-character
// serial leave, each programmed over the one before.
TEST(DescriptionLengths, EachLeavesTheImageLibftdi1Decodes) {
    Ft232rEmulator& emulator = test_support::FreshEmulatedChip(ChipModel::Genuine);
    const std::size_t budget = eeprom::kStringCharacters - 4 - 2 - 8;  // "VORT", "J2"
    for (std::size_t length = 0; length <= budget; ++length) {
        SCOPED_TRACE("description of " + std::to_string(length) + " characters");
        std::string description;
        for (std::size_t i = 0; i < length; ++i) description += static_cast<char>('a' + i % 26);
        const Settings s = LineSettings(description.c_str(), "J2000001");
        ASSERT_NO_FATAL_FAILURE(Program(s));
        ExpectLibftdiSees(emulator, s);
    }
}

struct OracleFamily {
    const char* name;
    FT_DEVICE type;
    unsigned eepromWords;
};

void PrintTo(const OracleFamily& c, std::ostream* os) {
    *os << c.name;
}

class LaterFamilies : public ::testing::TestWithParam<OracleFamily> {};

// libftdi1 1.5's decoder reads the later families' images too: the IDs,
// power, flags and strings the record names, and the checksum, which it
// checks (decoding fails on a mismatch). Its builder is no oracle (an FT-X
// checksum of its own, an FT4232H trailer), and neither decoder here looks
// at the family's own bytes: chip_families_test.cpp checks those.
TEST_P(LaterFamilies, LeaveAnImageLibftdi1Decodes) {
    const OracleFamily& c = GetParam();
    Ft232rEmulator& emulator = test_support::FreshEmulatedFamilyChip(
        {c.type, c.eepromWords}, family_cases::InitialMemory(c.type, c.eepromWords));
    const WORD productId = family_cases::FamilyOf(c.type).productId;
    const Settings s{"", 0x0403, productId, "VORT", "Line product", "J2000042", 300, true, false, true, true};
    ASSERT_NO_FATAL_FAILURE(Program(s));
    ExpectLibftdiSees(emulator, s);
}

INSTANTIATE_TEST_SUITE_P(Families, LaterFamilies,
                         ::testing::Values(OracleFamily{"FTX", FT_DEVICE_X_SERIES, 128},
                                           OracleFamily{"FT232H93C56", FT_DEVICE_232H, 128},
                                           OracleFamily{"FT2232H93C46", FT_DEVICE_2232H, 64},
                                           OracleFamily{"FT2232H93C56", FT_DEVICE_2232H, 128},
                                           OracleFamily{"FT4232H93C56", FT_DEVICE_4232H, 128}),
                         [](const ::testing::TestParamInfo<OracleFamily>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
