// The bench's device list and fault file: what they accept and reject.
#include "sim/bench_manifest.h"

#include <gtest/gtest.h>

#include "sim/bench_error.h"

namespace {

TEST(BenchManifestTest, DeviceListRoundTrip) {
    ftdi_bench::Manifest manifest;
    manifest.nextId = 9;
    // The second device carries the largest 32-bit location, which must come back neither cut nor
    // taken as negative. Both ids stay below nextId.
    manifest.devices = {{3, eeprom::ChipType::FT232R, 0x1003, 0xC0DE0003},
                        {8, eeprom::ChipType::FT2232C, 0xFFFFFFFF, 0}};
    const ftdi_bench::Manifest parsed = ftdi_bench::ParseManifest(ftdi_bench::FormatManifest(manifest));
    EXPECT_EQ(parsed.nextId, 9u);
    ASSERT_EQ(parsed.devices.size(), 2u);
    EXPECT_EQ(parsed.devices[1].type, eeprom::ChipType::FT2232C);
    EXPECT_EQ(parsed.devices[1].location, 0xFFFFFFFFu);
    EXPECT_EQ(parsed.devices[0].chipId, 0xC0DE0003u);
}

// Blank lines may stand before the header as well as between entries, and 4096 without a 0x prefix
// is read as decimal.
TEST(BenchManifestTest, AcceptsBlankLinesAndDecimalNumbers) {
    const ftdi_bench::Manifest parsed =
        ftdi_bench::ParseManifest("\nftdi-bench 1\n\nnext-device 2\ndevice 1 FT232B 4096 0\n");
    ASSERT_EQ(parsed.devices.size(), 1u);
    EXPECT_EQ(parsed.devices[0].location, 4096u);
}

class MalformedManifestTest : public ::testing::TestWithParam<const char*> {};

TEST_P(MalformedManifestTest, IsRejected) {
    EXPECT_THROW(ftdi_bench::ParseManifest(GetParam()), ftdi_bench::BenchError);
}

// In order: no header, an unknown format number, the header in second place, a missing field, a
// field too many, a negative number, a location of 33 bits, an id not below next-device, two
// devices at one location, and a fault line in the device list.
INSTANTIATE_TEST_SUITE_P(
    Texts, MalformedManifestTest,
    ::testing::Values("", "ftdi-bench 2\n", "next-device 2\nftdi-bench 1\n",
                      "ftdi-bench 1\nnext-device 2\ndevice 1 FT232R 0x10\n",
                      "ftdi-bench 1\nnext-device 2\ndevice 1 FT232R 0x10 0 extra\n",
                      "ftdi-bench 1\nnext-device 2\ndevice 1 FT232R -1 0\n",
                      "ftdi-bench 1\nnext-device 2\ndevice 1 FT232R 0x1FFFFFFFF 0\n",
                      "ftdi-bench 1\nnext-device 2\ndevice 2 FT232R 0x10 0\n",
                      "ftdi-bench 1\nnext-device 3\ndevice 1 FT232R 0x10 0\ndevice 2 FT232R 0x10 0\n",
                      "ftdi-bench 1\nnext-device 2\nfault 1 FT_Open 4 once\n"));

TEST(BenchManifestTest, FaultFileRoundTrip) {
    // The first fault names no device and lasts; the second belongs to device 7, fires once and
    // has the largest status. Together they cover both values of each optional part.
    const std::vector<ftdi_bench::Fault> faults = {{std::nullopt, "FT_ListDevices", 4, false},
                                                   {7, "FT_EE_Program", 0xFFFFFFFF, true}};
    const std::vector<ftdi_bench::Fault> parsed = ftdi_bench::ParseFaults(ftdi_bench::FormatFaults(faults));
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_EQ(parsed[0].deviceId, std::nullopt);
    EXPECT_FALSE(parsed[0].once);
    EXPECT_EQ(parsed[1].deviceId, 7u);
    EXPECT_EQ(parsed[1].entryPoint, "FT_EE_Program");
    EXPECT_EQ(parsed[1].status, 0xFFFFFFFFu);
    EXPECT_TRUE(parsed[1].once);
}

class MalformedFaultsTest : public ::testing::TestWithParam<const char*> {};

TEST_P(MalformedFaultsTest, IsRejected) {
    EXPECT_THROW(ftdi_bench::ParseFaults(GetParam()), ftdi_bench::BenchError);
}

// In order: the repetition word missing, an unknown repetition word, a device id that is not a
// number, a misspelt entry point, and a line that does not begin with fault. Entry point names are
// thus checked when the file is parsed, so a typing error cannot leave a fault that silently never
// fires.
INSTANTIATE_TEST_SUITE_P(Texts, MalformedFaultsTest,
                         ::testing::Values("fault 1 FT_Open 4\n", "fault 1 FT_Open 4 twice\n",
                                           "fault x FT_Open 4 once\n", "fault 1 FT_Opem 4 once\n",
                                           "oops 1 FT_Open 4 once\n"));

}  // namespace
