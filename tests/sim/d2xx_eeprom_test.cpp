// The simulated D2XX library's EEPROM calls: programming, the record kept,
// the string budget, reading back, the user area and the device's identity.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

#include "eeprom/program_data.h"
#include "tests/eeprom/program_cases.h"
#include "tests/sim/bench_fixture.h"

namespace bench_test {
namespace {

using EepromTest = BenchTest;

TEST_F(EepromTest, ProgrammingWritesTheImageAndReadingGivesTheSerialBack) {
    Attach();
    FT_HANDLE handle = Open(0);
    FT_PROGRAM_DATA data = Record("VORT", "Tester", "AB000001");
    ASSERT_EQ(D2xx().FT_EE_Program(handle, &data), FT_OK);

    // Checked through the bench first, which reads the stored image without the library, then
    // through the library's own read. An error that cancelled itself out between the library's
    // write and read would be caught here.
    const eeprom::EepromContents c = bench->ReadContents(bench->DeviceAt(0));
    EXPECT_EQ(c.manufacturer, "VORT");
    EXPECT_EQ(c.description, "Tester");
    EXPECT_EQ(c.serialNumber, "AB000001");
    EXPECT_EQ(c.maxPowerMilliamps, 100);
    EXPECT_TRUE(c.remoteWakeup);
    EXPECT_TRUE(c.serialNumberEnabled);
    EXPECT_TRUE(eeprom::DecodeImage(bench->ReadImage(bench->DeviceAt(0))).checksumOk);

    ReadRecord read;
    ASSERT_EQ(D2xx().FT_EE_Read(handle, &read.data), FT_OK);
    EXPECT_STREQ(read.serialNumber, "AB000001");
    EXPECT_STREQ(read.manufacturer, "VORT");
    // Record sends J2 as the manufacturer ID, but reading gives an empty text. The ID still takes
    // up room, as the user-area size below shows.
    EXPECT_STREQ(read.manufacturerId, "");
    EXPECT_STREQ(read.description, "Tester");
    EXPECT_EQ(read.data.VendorId, 0x0403);

    DWORD size = 0;
    ASSERT_EQ(D2xx().FT_EE_UASize(handle, &size), FT_OK);
    // The four texts share 48 characters, the manufacturer ID included: VORT, J2, Tester and
    // AB000001 use 20. The 28 left, at two bytes each, make a user area of 56 bytes.
    EXPECT_EQ(size, (48u - (4 + 2 + 6 + 8)) * 2);
    D2xx().FT_Close(handle);
}

TEST_F(EepromTest, KeepsTheLastRecordExactlyAsItArrived) {
    Attach();
    FT_HANDLE handle = Open(0);
    // Programmed only to be replaced: the bench has to return the second record, not this one.
    FT_PROGRAM_DATA first = Record("A", "B", "C");
    ASSERT_EQ(D2xx().FT_EE_Program(handle, &first), FT_OK);
    // Has a byte above 0x7F, which must be kept unchanged. The empty serial number and the null
    // manufacturer ID test that the record tells an empty text from an absent one.
    FT_PROGRAM_DATA data = Record("VORT", "\xC8idlo", "");
    data.ManufacturerId = nullptr;
    data.PnP = 0;
    data.InvertDCD = 0x5A;
    data.PowerSaveEnableH = 0x77;  // a field past the record's Version
    ASSERT_EQ(D2xx().FT_EE_Program(handle, &data), FT_OK);

    const std::optional<ftdi_bench::ProgramRecord> record = bench->LastRecord(bench->DeviceAt(0));
    ASSERT_TRUE(record);
    FT_PROGRAM_DATA expected = data;
    // The kept record holds its texts apart and null in the pointers. ManufacturerId needs no
    // reset, being null already.
    expected.Manufacturer = expected.Description = expected.SerialNumber = nullptr;
    // The bench keeps the record's bytes as they were sent, padding included.
    // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
    EXPECT_EQ(std::memcmp(&record->data, &expected, sizeof expected), 0);
    EXPECT_EQ(record->manufacturer, "VORT");
    EXPECT_EQ(record->manufacturerId, std::nullopt);
    EXPECT_EQ(record->description, "\xC8idlo");
    EXPECT_EQ(record->serialNumber, "");
    D2xx().FT_Close(handle);
}

class ProgramCaseTest : public BenchTest, public ::testing::WithParamInterface<program_cases::ProgramCase> {};

// The cases both libraries share: the status, the user-area size with the
// manufacturer ID counted, the made-up serial, the user area kept and a
// refused record leaving the image as it was.
TEST_P(ProgramCaseTest, ProgramsOrRefusesAsFtdisLibraryAndKeepsTheUserArea) {
    const program_cases::ProgramCase& test = GetParam();
    Attach();
    const ftdi_bench::Device device = bench->DeviceAt(0);
    // A pattern instead of zeros, so that a byte wrongly cleared or moved by programming differs
    // from what was there.
    const eeprom::EepromImage before = program_cases::PatternedImage();
    bench->WriteImage(device, before);
    FT_HANDLE handle = Open(0);
    FT_PROGRAM_DATA data =
        Record(test.manufacturer.c_str(), test.description.c_str(), test.serialNumber.c_str());
    data.ManufacturerId = const_cast<char*>(test.manufacturerId.c_str());
    // The times around the call bound the second that a made-up serial number can be based on.
    const std::time_t start = std::time(nullptr);
    ASSERT_EQ(D2xx().FT_EE_Program(handle, &data), test.status);
    const std::time_t end = std::time(nullptr);
    const eeprom::EepromImage after = bench->ReadImage(device);
    EXPECT_EQ(bench->LastRecord(device)->description, test.description) << "the record is kept either way";
    if (test.status != FT_OK) {
        // A refused record must not leave a half-written image, although the bench still keeps the
        // record itself.
        EXPECT_EQ(after, before);
        D2xx().FT_Close(handle);
        return;
    }
    const std::string serial = bench->ReadContents(device).serialNumber;
    EXPECT_TRUE(program_cases::ExpectedSerial(test, serial, start, end)) << serial;
    // Begins where the texts end, which depends on the serial number actually stored, and stops
    // before byte 0x7E; the bytes from there on are not compared.
    for (std::size_t i = program_cases::StringsEnd(test, serial); i < 0x7E; ++i) {
        EXPECT_EQ(after[i], before[i]) << "user-area byte " << i;
    }
    DWORD size = 9999;
    EXPECT_EQ(D2xx().FT_EE_UASize(handle, &size), FT_OK);
    EXPECT_EQ(size, test.userAreaSize);
    D2xx().FT_Close(handle);
}

// The case's own name becomes part of the test name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Records, ProgramCaseTest, ::testing::ValuesIn(program_cases::kProgramCases),
                         [](const ::testing::TestParamInfo<program_cases::ProgramCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(EepromTest, ABlankEepromIsNotProgrammed) {
    // An FT232B is attached with a blank EEPROM, unlike the FT232R, which starts out with texts.
    // Both reading calls refuse it until the first programming.
    Attach(eeprom::ChipType::FT232B);
    FT_HANDLE handle = Open(0);
    ReadRecord read;
    DWORD size = 0;
    EXPECT_EQ(D2xx().FT_EE_Read(handle, &read.data), FT_EEPROM_NOT_PROGRAMMED);
    EXPECT_EQ(D2xx().FT_EE_UASize(handle, &size), FT_EEPROM_NOT_PROGRAMMED);
    FT_PROGRAM_DATA data = Record("VORT", "Tester", "AB000001");
    // Any nonzero flag is sent as true here; the image stores a single yes or no, so 0xFF comes
    // back as 1.
    data.PullDownEnable = 0xFF;
    ASSERT_EQ(D2xx().FT_EE_Program(handle, &data), FT_OK);
    EXPECT_TRUE(bench->ReadContents(bench->DeviceAt(0)).pullDownsInSuspend);
    EXPECT_EQ(D2xx().FT_EE_Read(handle, &read.data), FT_OK);
    EXPECT_EQ(read.data.PullDownEnable, 1);
    D2xx().FT_Close(handle);
}

// What a newly attached chip of one type reports about itself before anything is programmed.
struct IdentityCase {
    eeprom::ChipType type;
    DWORD id;
    const char* serialNumber;
    const char* description;
};

class DeviceInfoTest : public BenchTest, public ::testing::WithParamInterface<IdentityCase> {};

TEST_P(DeviceInfoTest, ReportsTypeIdAndTexts) {
    Attach(GetParam().type);
    FT_HANDLE handle = Open(0);
    // The start values differ from the expected results. The x in each text matters for the blank
    // chips, whose empty texts must really be written.
    FT_DEVICE type = 99;
    DWORD id = 0;
    char serial[16] = "x";
    char description[64] = "x";
    ASSERT_EQ(D2xx().FT_GetDeviceInfo(handle, &type, &id, serial, description, nullptr), FT_OK);
    // The cast relies on the chip type's enumerators having the same values as the D2XX device
    // types.
    EXPECT_EQ(type, static_cast<FT_DEVICE>(GetParam().type));
    EXPECT_EQ(id, GetParam().id);
    EXPECT_STREQ(serial, GetParam().serialNumber);
    EXPECT_STREQ(description, GetParam().description);
    // A caller may ask for the type alone and pass null for the rest.
    EXPECT_EQ(D2xx().FT_GetDeviceInfo(handle, &type, nullptr, nullptr, nullptr, nullptr), FT_OK);
    D2xx().FT_Close(handle);
}

// The blank chips still report an ID that follows from their type, 0x6001 or 0x6010 as the
// product, but have no texts.
INSTANTIATE_TEST_SUITE_P(Chips, DeviceInfoTest,
                         ::testing::Values(IdentityCase{eeprom::ChipType::FT232R, 0x04036001, "BN000001",
                                                        "FT232R USB UART"},
                                           IdentityCase{eeprom::ChipType::FT232B, 0x04036001, "", ""},
                                           IdentityCase{eeprom::ChipType::FT2232C, 0x04036010, "", ""}));

TEST_F(EepromTest, TheSerialNumberCanBeChangedBetweenTwoReads) {
    Attach();
    FT_HANDLE handle = Open(0);
    // Changed on the bench while the handle is open, so the read has to fetch the EEPROM again and
    // not use anything kept since the open.
    bench->SetSerialNumber(bench->DeviceAt(0), "ZZ000042");
    ReadRecord read;
    ASSERT_EQ(D2xx().FT_EE_Read(handle, &read.data), FT_OK);
    EXPECT_STREQ(read.serialNumber, "ZZ000042");
    D2xx().FT_Close(handle);
}

// FTDI's Linux library does not promise to take a null text buffer; the
// bench refuses each one, so that a caller relying on it shows.
TEST_F(EepromTest, ReadingRefusesANullTextBuffer) {
    Attach();
    FT_HANDLE handle = Open(0);
    for (char* FT_PROGRAM_DATA::*text : {&FT_PROGRAM_DATA::Manufacturer, &FT_PROGRAM_DATA::ManufacturerId,
                                         &FT_PROGRAM_DATA::Description, &FT_PROGRAM_DATA::SerialNumber}) {
        // A new record each round, so exactly one pointer is null at a time. The empty serial
        // buffer afterwards shows that a refused read writes no serial number.
        ReadRecord read;
        read.data.*text = nullptr;
        EXPECT_EQ(D2xx().FT_EE_Read(handle, &read.data), FT_INVALID_PARAMETER);
        EXPECT_STREQ(read.serialNumber, "");
    }
    D2xx().FT_Close(handle);
}

// An empty or null serial number gets one made up from the manufacturer ID
// and the time; the serial-number flag stays as sent, the record as it came.
TEST_F(EepromTest, ProgrammingWithoutSerialNumberMakesOneUp) {
    Attach();
    FT_HANDLE handle = Open(0);
    // The cast gives both entries the same type; without it the list's element type could not be
    // deduced.
    for (const char* serial : {"", static_cast<const char*>(nullptr)}) {
        FT_PROGRAM_DATA data = Record("VORT", "Tester", serial);
        // Cleared to show that making up a serial number does not turn the flag on.
        data.SerNumEnableR = 0;
        const std::time_t before = std::time(nullptr);
        ASSERT_EQ(D2xx().FT_EE_Program(handle, &data), FT_OK);
        const std::time_t after = std::time(nullptr);
        const eeprom::EepromContents c = bench->ReadContents(bench->DeviceAt(0));
        // The clock may tick during the call, so the serial number may match the second before it
        // or the one after.
        EXPECT_TRUE(c.serialNumber == eeprom::GeneratedSerialNumber("J2", before) ||
                    c.serialNumber == eeprom::GeneratedSerialNumber("J2", after))
            << c.serialNumber;
        EXPECT_FALSE(c.serialNumberEnabled);
        // The record keeps what the caller sent, not the made-up number: null is recorded as
        // absent and the empty text as empty.
        EXPECT_EQ(bench->LastRecord(bench->DeviceAt(0))->serialNumber,
                  serial == nullptr ? std::nullopt : std::optional<std::string>(""));
    }
    D2xx().FT_Close(handle);
}

TEST(GeneratedSerialNumberTest, IsTheManufacturerIdAndSixBase36DigitsOfTheTime) {
    EXPECT_EQ(eeprom::GeneratedSerialNumber("J2", 0), "J2000000");
    // 1331 seconds are 1 * 1296 + 0 * 36 + 35, so the digits are 1, 0 and Z, filled up with zeros
    // on the left to six.
    EXPECT_EQ(eeprom::GeneratedSerialNumber("J2", 36 * 36 + 35), "J200010Z");
    // Uses all six digits: 29, 27, 24, 8, 32 and 0, where the letters begin at 10 with A.
    EXPECT_EQ(eeprom::GeneratedSerialNumber("FT", 1800000000), "FTTRO8W0");
    // From 36^6 s on (in 2038) a seventh digit would come: it falls away.
    EXPECT_EQ(eeprom::GeneratedSerialNumber("J2", std::time_t{2176782336} + 35), "J200000Z");
}

}  // namespace
}  // namespace bench_test
