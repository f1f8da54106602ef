// A chip-ID library that passes the size and digest check but lacks one of
// its three names (here FTID_GetDeviceChipID): it is treated as a library
// that is not loaded, and reading a chip ID gives 0 instead of calling a
// null pointer after the device has been closed.
#include <gtest/gtest.h>

#include <filesystem>

#include "ftdi/chip_id.h"
#include "ftdi/ftd2xxEx.h"
#include "tests/support/bench_folder.h"

namespace kalvane {

TEST(ChipIdLibraryLackingAName, IsNotLoadedAndTheDeviceStaysUsable) {
    test_support::BenchFolder benchFolder;
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(benchFolder.Folder());
    std::filesystem::copy_file(KALVANE_LACKING_CHIPID_LIBRARY, benchFolder.Folder() + "/libftchipid.so");
    ftdi_bench::DeviceSpec spec;
    spec.chipId = 0xC0FFEE42;
    benchFolder.Bench().Attach(spec);
    ASSERT_EQ(LoadFtd2xx(), FTD2XX_BOUND);

    EXPECT_FALSE(LoadChipIdLibrary());
    EXPECT_EQ(ChipIdModule, NOT_LOADED);
    EXPECT_EQ(FTID_GetNumDevices, nullptr);
    EXPECT_EQ(FTID_GetDeviceLocationID, nullptr);
    EXPECT_EQ(FTID_GetDeviceChipID, nullptr);

    FT_HANDLE handle = nullptr;
    ASSERT_EQ(FT_Open(0, &handle), FT_OK);
    const ChipIdReading reading = ReadChipId(handle);
    EXPECT_EQ(reading.outcome, ChipIdReading::Outcome::Unread);
    EXPECT_EQ(reading.chipId, 0u);
    EXPECT_EQ(FT_Close(handle), FT_OK);  // still the open device's handle
    EXPECT_EQ(benchFolder.Bench().OpenHandleCount(), 0u);
    std::filesystem::current_path(previous);
}

}  // namespace kalvane
