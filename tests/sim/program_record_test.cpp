// The kept programming record: captured with its texts and stored in a
// file that gives back exactly what was captured.
#include "sim/program_record.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(ProgramRecordTest, FileRoundTripKeepsEveryByteAndText) {
    FT_PROGRAM_DATA data;
    std::memset(&data, 0xA5, sizeof data);  // every field, padding included, non-zero
    data.Manufacturer = const_cast<char*>("VORT");
    data.ManufacturerId = nullptr;
    data.Description = const_cast<char*>("");
    data.SerialNumber = const_cast<char*>("\x8A\x01\x7F");
    const ftdi_bench::ProgramRecord record = ftdi_bench::CaptureRecord(data);
    EXPECT_EQ(record.data.Manufacturer, nullptr);
    EXPECT_EQ(record.data.SerialNumber, nullptr);

    const std::optional<ftdi_bench::ProgramRecord> parsed =
        ftdi_bench::ParseRecord(ftdi_bench::SerializeRecord(record));
    ASSERT_TRUE(parsed);
    // A record is stored as the bytes of the structure, padding included.
    // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
    EXPECT_EQ(std::memcmp(&parsed->data, &record.data, sizeof data), 0);
    EXPECT_EQ(parsed->manufacturer, "VORT");
    EXPECT_EQ(parsed->manufacturerId, std::nullopt);
    EXPECT_EQ(parsed->description, "");
    EXPECT_EQ(parsed->serialNumber, "\x8A\x01\x7F");
    EXPECT_NE(ftdi_bench::FormatRecord(*parsed).find("SerialNumber: \"\\x8A\\x01\\x7F\"\nMaxPower: 42405\n"),
              std::string::npos);
    EXPECT_NE(ftdi_bench::FormatRecord(*parsed).find("ManufacturerId: null\n"), std::string::npos);
}

TEST(ProgramRecordTest, RejectsFilesItDidNotWrite) {
    const std::string good = ftdi_bench::SerializeRecord(ftdi_bench::CaptureRecord(FT_PROGRAM_DATA{}));
    EXPECT_FALSE(ftdi_bench::ParseRecord(""));
    EXPECT_FALSE(ftdi_bench::ParseRecord(good.substr(0, good.size() - 1)));
    EXPECT_FALSE(ftdi_bench::ParseRecord(good + "x"));
    EXPECT_FALSE(ftdi_bench::ParseRecord("X" + good.substr(1)));
}

}  // namespace
