// ReadChipId with a D2XX library that lacks the device-info list (run with the
// variant library on LD_LIBRARY_PATH).
#include "ftdi/chip_id.h"
#include "ftdi/ftd2xxEx.h"
#include "tests/ftdi/chip_id_test_fixture.h"

namespace kalvane {

TEST_F(ChipIdTest, WithoutTheDeviceInfoListTheChipIdLibraryIsStillLoaded) {
    ASSERT_EQ(FT_CreateDeviceInfoList, nullptr) << "expects the variant without the device-info list";
    const auto device = AttachAndOpen({ftdi_bench::ChipType::FT232R, 0x2222, 0xCAFEF00D});
    const FT_HANDLE before = handle;

    const ChipIdReading reading = ReadChipId(handle);

    EXPECT_EQ(reading.outcome, ChipIdReading::Outcome::Unread);
    EXPECT_EQ(reading.chipId, 0u);
    EXPECT_EQ(handle, before);
    EXPECT_TRUE(IsOpen(device));
    EXPECT_NE(ChipIdModule, NOT_LOADED);
}

}  // namespace kalvane
