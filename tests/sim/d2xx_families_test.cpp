// The later chip families on the bench, from the table both libraries'
// tests share (tests/eeprom/family_cases.h): programmed through the first
// channel, read back field by field through the last, listed once per
// channel, with the family's own bytes and the user area kept; and the
// refusals, each leaving the image byte for byte.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "eeprom/family_image.h"
#include "sim/device_history.h"
#include "tests/eeprom/family_cases.h"
#include "tests/sim/bench_fixture.h"

namespace bench_test {
namespace {

using eeprom::FamilyImage;
using family_cases::FamilyCase;
using ToolRecord = family_cases::Record;
using family_cases::RefusalCase;

class FamilyTest : public BenchTest {
protected:
    // Attaches a chip of `type` with an EEPROM of `eepromWords` holding the
    // image part of `memory`, and returns its image.
    FamilyImage AttachHolding(FT_DEVICE type, unsigned eepromWords, const FamilyImage& memory) {
        ftdi_bench::DeviceSpec spec;
        spec.type = static_cast<eeprom::ChipType>(type);
        spec.eepromWords = eepromWords;
        bench->Attach(spec);
        FamilyImage image(memory.begin(), memory.begin() + static_cast<std::ptrdiff_t>(
                                                               family_cases::ImageBytes(eepromWords)));
        bench->WriteImageBytes(bench->DeviceAt(0), image);
        return image;
    }
};

class BenchFamilies : public FamilyTest, public ::testing::WithParamInterface<FamilyCase> {};

TEST_P(BenchFamilies, ProgramReadBackListAndKeepWhatIsNotTheTools) {
    const FamilyCase& c = GetParam();
    const eeprom::ChipFamily& family = family_cases::FamilyOf(c.type);
    const FamilyImage before =
        AttachHolding(c.type, c.eepromWords, family_cases::InitialMemory(c.type, c.eepromWords));
    ToolRecord record(family.productId);

    DWORD count = 0;
    ASSERT_EQ(D2xx().FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
    EXPECT_EQ(count, family.channels);
    FT_HANDLE handle = Open(0);
    FT_DEVICE type = FT_DEVICE_UNKNOWN;
    ASSERT_EQ(D2xx().FT_GetDeviceInfo(handle, &type, nullptr, nullptr, nullptr, nullptr), FT_OK);
    EXPECT_EQ(type, c.type);
    ASSERT_EQ(D2xx().FT_EE_Program(handle, &record.data), FT_OK);
    DWORD size = 7;
    EXPECT_EQ(D2xx().FT_EE_UASize(handle, &size), c.userAreaStatus);
    EXPECT_EQ(size, c.userAreaStatus == FT_OK ? c.userAreaSize : 7);
    ASSERT_EQ(D2xx().FT_Close(handle), FT_OK);

    const FamilyImage after = bench->ReadImageBytes(bench->DeviceAt(0));
    ASSERT_EQ(after.size(), before.size());
    EXPECT_TRUE(eeprom::DecodeFamilyImage(family, after).checksumOk);
    const std::set<std::size_t> owned = family_cases::OwnedBytes(family, after.size(), record);
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (owned.count(i) == 0) {
            EXPECT_EQ(after[i], before[i]) << "byte 0x" << std::hex << i;
        }
    }

    // FTDI's library names each channel with its letter.
    ASSERT_EQ(D2xx().FT_CreateDeviceInfoList(&count), FT_OK);
    ASSERT_EQ(count, family.channels);
    std::vector<FT_DEVICE_LIST_INFO_NODE> nodes(count);
    ASSERT_EQ(D2xx().FT_GetDeviceInfoList(nodes.data(), &count), FT_OK);
    for (DWORD channel = 0; channel < count; ++channel) {
        const std::string letter =
            family.channels > 1 ? std::string(1, static_cast<char>('A' + channel)) : "";
        EXPECT_EQ(nodes[channel].Type, static_cast<ULONG>(c.type));
        EXPECT_EQ(nodes[channel].ID, DWORD{0x0403} << 16 | family.productId);
        EXPECT_EQ(nodes[channel].SerialNumber, "J2000042" + letter);
        EXPECT_EQ(nodes[channel].Description, "Line product" + (letter.empty() ? "" : " " + letter));
    }

    handle = Open(static_cast<int>(family.channels) - 1);
    ReadRecord read;
    ASSERT_EQ(D2xx().FT_EE_Read(handle, &read.data), FT_OK);
    EXPECT_EQ(read.data.VendorId, 0x0403);
    EXPECT_EQ(read.data.ProductId, family.productId);
    EXPECT_STREQ(read.manufacturer, "VORT");
    EXPECT_STREQ(read.manufacturerId, "") << "the image holds no manufacturer ID";
    EXPECT_STREQ(read.description, "Line product");
    EXPECT_STREQ(read.serialNumber, "J2000042");
    EXPECT_EQ(read.data.MaxPower, 300);
    EXPECT_EQ(read.data.SelfPowered, 1);
    EXPECT_EQ(read.data.RemoteWakeup, 0);
    EXPECT_EQ(read.data.PullDownEnable, 1);
    EXPECT_EQ(read.data.SerNumEnable, 1);
    EXPECT_EQ(read.data.Cbus0, 0) << "no FT232R field is read from another family";
    D2xx().FT_Close(handle);
}

INSTANTIATE_TEST_SUITE_P(Families, BenchFamilies, ::testing::ValuesIn(family_cases::kFamilyCases),
                         [](const ::testing::TestParamInfo<FamilyCase>& info) {
                             return std::string(info.param.name);
                         });

class BenchFamilyRefusals : public FamilyTest, public ::testing::WithParamInterface<RefusalCase> {};

// Each refusal comes before anything is written, as FTDI's library refuses.
TEST_P(BenchFamilyRefusals, LeaveTheImageAsItWas) {
    const RefusalCase& c = GetParam();
    const FamilyImage before = AttachHolding(c.type, c.eepromWords, family_cases::RefusalMemory(c));
    ToolRecord record(family_cases::FamilyOf(c.type).productId);
    family_cases::SetRefusedTexts(c, record);
    FT_HANDLE handle = Open(0);
    EXPECT_EQ(D2xx().FT_EE_Program(handle, &record.data), c.status);
    D2xx().FT_Close(handle);
    EXPECT_EQ(bench->ReadImageBytes(bench->DeviceAt(0)), before);
    EXPECT_TRUE(ftdi_bench::ReadHistory(*bench).empty()) << "nothing was programmed";
}

INSTANTIATE_TEST_SUITE_P(Refusals, BenchFamilyRefusals, ::testing::ValuesIn(family_cases::kRefusalCases),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) {
                             return std::string(info.param.name);
                         });

// A chip that a programming cut short left with a checksum that does not
// match runs on its defaults: reading gives FT_EEPROM_READ_FAILED (not "not
// programmed") and the listing shows FTDI's IDs and no texts; the next
// programming repairs it.
TEST_F(FamilyTest, AnImageCutShortReadsAsFailedAndIsProgrammedOver) {
    const FamilyImage memory = family_cases::InitialMemory(FT_DEVICE_2232H, 64);
    ToolRecord record(family_cases::FamilyOf(FT_DEVICE_2232H).productId);
    record.description = "A description cut short";
    record.Point();
    AttachHolding(FT_DEVICE_2232H, 64, memory);
    FT_HANDLE handle = Open(0);
    ASSERT_EQ(D2xx().FT_EE_Program(handle, &record.data), FT_OK);
    bench->WriteImageBytes(bench->DeviceAt(0),
                           family_cases::CutShort(memory, bench->ReadImageBytes(bench->DeviceAt(0)), 9));
    ReadRecord read;
    DWORD size = 7;
    EXPECT_EQ(D2xx().FT_EE_Read(handle, &read.data), FT_EEPROM_READ_FAILED);
    EXPECT_EQ(D2xx().FT_EE_UASize(handle, &size), FT_EEPROM_READ_FAILED);
    EXPECT_EQ(size, 7u);
    char serial[16] = "x";
    DWORD id = 0;
    EXPECT_EQ(D2xx().FT_GetDeviceInfo(handle, nullptr, &id, serial, nullptr, nullptr), FT_OK);
    EXPECT_EQ(id, 0x04036010u);
    EXPECT_STREQ(serial, "");
    record.serialNumber = "J2000043";
    record.Point();
    EXPECT_EQ(D2xx().FT_EE_Program(handle, &record.data), FT_OK);
    EXPECT_EQ(D2xx().FT_EE_Read(handle, &read.data), FT_OK);
    EXPECT_STREQ(read.serialNumber, "J2000043");
    D2xx().FT_Close(handle);
}

}  // namespace
}  // namespace bench_test
