// The simulated libraries export every vendor name and nothing of their
// own; the variants lack exactly their names.
#include <gtest/gtest.h>

#include <set>

#include "sim/entry_points.h"
#include "tests/sim/bench_fixture.h"

namespace bench_test {
namespace {

struct LibraryCase {
    const char* path;
    std::set<std::string> missing;
    bool hasVidPid;  // FT_SetVIDPID and FT_GetVIDPID, beside the 63
};

class D2xxExportsTest : public ::testing::TestWithParam<LibraryCase> {};

TEST_P(D2xxExportsTest, ExportsEveryNameButTheLeftOutOnes) {
    const D2xxLibrary& library = LoadD2xx(GetParam().path);
    ASSERT_EQ(ftdi_bench::D2xxEntryPointNames().size(), 63u);
    for (const std::string& name : ftdi_bench::D2xxEntryPointNames()) {
        const bool exported = platform::ResolveSymbol(library.module, name.c_str()) != nullptr;
        EXPECT_EQ(exported, GetParam().missing.count(name) == 0) << name;
    }
    for (const char* name : {"FT_SetVIDPID", "FT_GetVIDPID"})
        EXPECT_EQ(platform::ResolveSymbol(library.module, name) != nullptr, GetParam().hasVidPid) << name;
    // The bench model inside stays hidden.
    EXPECT_EQ(platform::ResolveSymbol(library.module, "_ZNK10ftdi_bench5Bench7DevicesEv"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, D2xxExportsTest,
    ::testing::Values(LibraryCase{KALVANE_TEST_BENCH_DIR "/" KALVANE_D2XX_LIBRARY_NAME, {}, true},
                      LibraryCase{KALVANE_TEST_NO_DEVICE_INFO_DIR "/" KALVANE_D2XX_LIBRARY_NAME,
                                  {"FT_CreateDeviceInfoList", "FT_GetDeviceInfoList"},
                                  true},
                      LibraryCase{KALVANE_TEST_NO_WAIT_COMM_EVENT_DIR "/" KALVANE_D2XX_LIBRARY_NAME,
                                  {"FT_W32_WaitCommEvent"},
                                  true},
                      LibraryCase{KALVANE_TEST_WINDOWS_IDS_DIR "/" KALVANE_D2XX_LIBRARY_NAME, {}, false}));

TEST(ChipIdExportsTest, ExportsTheThreeNamesAndTheLinuxSetUpAndCleanUp) {
    const ChipIdLibrary& library = ChipId();
    for (const std::string& name : ftdi_bench::ChipIdEntryPointNames()) {
        EXPECT_NE(platform::ResolveSymbol(library.module, name.c_str()), nullptr) << name;
    }
    for (const char* name : {"FTID_Constructor", "FTID_Destructor"})
        EXPECT_NE(platform::ResolveSymbol(library.module, name), nullptr) << name;
    EXPECT_EQ(platform::ResolveSymbol(library.module, "FT_Open"), nullptr);
}

}  // namespace
}  // namespace bench_test
