// Binding the D2XX library by name. Each test runs in a process of its own
// whose LD_LIBRARY_PATH names the library it is about (see CMakeLists.txt):
// the bench's, a variant lacking some names, or none at all.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ftdi/ftd2xxEx.h"
#include "tests/support/bench_folder.h"

namespace kalvane {

namespace {

// The entry-point variables that are null now, by name, in resolution order.
std::vector<std::string> UnresolvedEntryPoints() {
    std::vector<std::string> names;
// NOLINTBEGIN(bugprone-macro-parentheses): `name` is an identifier
#define KALVANE_COLLECT_NULL(name, result, params) \
    if (name == nullptr) names.emplace_back(#name);
    // NOLINTEND(bugprone-macro-parentheses)
    KALVANE_D2XX_ENTRY_POINTS(KALVANE_COLLECT_NULL)
#undef KALVANE_COLLECT_NULL
    return names;
}

}  // namespace

TEST(DriverBinding, NotLoadedHasAllBitsSetAndIsTheStartingState) {
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(NOT_LOADED), UINTPTR_MAX);
    EXPECT_EQ(Ftd2xxModule, NOT_LOADED);
    EXPECT_EQ(ChipIdModule, NOT_LOADED);
    EXPECT_EQ(AttachedDeviceCount(), 0u);
}

// With the bench's complete library.
TEST(DriverBinding, CompleteLibraryBindsOnceAndCountsDevices) {
    test_support::BenchFolder folder;
    ftdi_bench::Bench& bench = folder.Bench();
    ASSERT_EQ(LoadFtd2xx(), FTD2XX_BOUND);
    EXPECT_NE(Ftd2xxHandle(), NOT_LOADED);
    EXPECT_NE(Ftd2xxHandle(), nullptr);
    EXPECT_TRUE(UnresolvedEntryPoints().empty());

    // A second call resolves nothing anew.
    const PFN_FT_Read read = FT_Read;
    FT_Read = nullptr;
    EXPECT_EQ(LoadFtd2xx(), FTD2XX_BOUND);
    EXPECT_EQ(FT_Read, nullptr);
    FT_Read = read;

    EXPECT_EQ(AttachedDeviceCount(), 0u);
    bench.Attach({});
    bench.Attach({});
    EXPECT_EQ(AttachedDeviceCount(), 2u);
    bench.SetBenchFault("FT_ListDevices", FT_IO_ERROR, true);
    EXPECT_EQ(AttachedDeviceCount(), 0u);
    EXPECT_EQ(AttachedDeviceCount(), 2u);

    UnloadFtd2xx();
    EXPECT_EQ(Ftd2xxHandle(), NOT_LOADED);
    EXPECT_EQ(AttachedDeviceCount(), 0u);
    EXPECT_EQ(LoadFtd2xx(), FTD2XX_BOUND);
    EXPECT_EQ(AttachedDeviceCount(), 2u);
}

// A multi-port chip is listed once per channel, the channel in the
// location's last hex digit, but counts as one device; two such chips, or
// one beside another device, count apart.
TEST(DeviceCount, AMultiPortChipCountsOnce) {
    test_support::BenchFolder folder;
    ftdi_bench::Bench& bench = folder.Bench();
    ASSERT_EQ(LoadFtd2xx(), FTD2XX_BOUND);
    ftdi_bench::DeviceSpec dual;
    dual.type = ftdi_bench::ChipType::FT2232C;
    dual.location = 0x12;
    bench.Attach(dual);
    DWORD listed = 0;
    ASSERT_EQ(FT_ListDevices(&listed, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
    EXPECT_EQ(listed, 2u);
    EXPECT_EQ(AttachedDeviceCount(), 1u);
    std::vector<AttachedChip> chips = AttachedChips();
    ASSERT_EQ(chips.size(), 1u);
    EXPECT_EQ(chips[0].index, 0u);
    EXPECT_EQ(chips[0].channels, 2u);
    EXPECT_EQ(chips[0].node.LocId, 0x121u);

    dual.location = 0x13;
    bench.Attach(dual);
    EXPECT_EQ(AttachedDeviceCount(), 2u);
    bench.Attach({});
    EXPECT_EQ(AttachedDeviceCount(), 3u);
    chips = AttachedChips();
    ASSERT_EQ(chips.size(), 3u);
    EXPECT_EQ(chips[1].index, 2u);
    EXPECT_EQ(chips[2].channels, 1u);
}

// With the bench's library, which lists devices as FTDI's Linux one: the
// tool adds the settings' pair unless it is one of FTDI's standard pairs.
TEST(DriverBinding, ProductsOwnIdsAreAddedToTheLibrarysList) {
    test_support::BenchFolder folder;
    ASSERT_EQ(LoadFtd2xx(), FTD2XX_BOUND);
    ASSERT_NE(FT_SetVIDPID, nullptr);
    const auto getVidPid =
        reinterpret_cast<PFN_FT_GetVIDPID>(platform::ResolveSymbol(Ftd2xxHandle(), "FT_GetVIDPID"));
    const auto added = [&] {
        DWORD vendorId = 0;
        DWORD productId = 0;
        getVidPid(&vendorId, &productId);
        return vendorId << 16 | productId;
    };
    for (const std::uint16_t product : {0x6001, 0x6010, 0x6011, 0x6014, 0x6015}) {
        EXPECT_TRUE(IsFtdiStandardVidPid(0x0403, product)) << product;
        IncludeVidPid(0x0403, product);
        EXPECT_EQ(added(), 0u) << product;
    }
    for (const auto& [vendor, product] :
         {std::pair<std::uint16_t, std::uint16_t>{0x0403, 0x6006}, {0x10C4, 0x6001}, {0x10C4, 0xEA60}}) {
        EXPECT_FALSE(IsFtdiStandardVidPid(vendor, product));
        IncludeVidPid(vendor, product);
        EXPECT_EQ(added(), DWORD{vendor} << 16 | product);
    }
    // Not bound: nothing is called.
    UnloadFtd2xx();
    IncludeVidPid(0x1234, 0x5678);
}

// With the variant that lists devices as FTDI's Windows library and lacks
// FT_SetVIDPID: it binds, and adding a pair does nothing.
TEST(DriverBinding, SetVidPidMayBeMissing) {
    test_support::BenchFolder folder;
    ftdi_bench::Bench& bench = folder.Bench();
    ftdi_bench::EepromContents contents = bench.ReadContents(bench.DeviceAt(bench.Attach({})));
    contents.vendorId = 0x10C4;
    bench.WriteContents(bench.DeviceAt(0), contents);
    EXPECT_EQ(LoadFtd2xx(), FTD2XX_BOUND);
    EXPECT_EQ(FT_SetVIDPID, nullptr);
    IncludeVidPid(0x10C4, 0x6001);
    EXPECT_EQ(AttachedDeviceCount(), 1u);
}

// With the variant that lacks the two device-info names: it binds, and
// without the list every channel of a multi-port chip counts.
TEST(DriverBinding, DeviceInfoListMayBeMissing) {
    test_support::BenchFolder folder;
    EXPECT_EQ(LoadFtd2xx(), FTD2XX_BOUND);
    EXPECT_EQ(UnresolvedEntryPoints(),
              (std::vector<std::string>{"FT_CreateDeviceInfoList", "FT_GetDeviceInfoList"}));
    ftdi_bench::DeviceSpec dual;
    dual.type = ftdi_bench::ChipType::FT2232C;
    folder.Bench().Attach(dual);
    EXPECT_EQ(AttachedDeviceCount(), 2u);
}

// With the variant that lacks FT_W32_WaitCommEvent.
TEST(DriverBinding, LibraryLackingATestedNameIsFreedAgain) {
    test_support::BenchFolder folder;
    ftdi_bench::Bench& bench = folder.Bench();
    bench.Attach({});
    EXPECT_EQ(LoadFtd2xx(), FTD2XX_ENTRY_POINT_MISSING);
    EXPECT_EQ(Ftd2xxHandle(), NOT_LOADED);
    EXPECT_EQ(AttachedDeviceCount(), 0u);
    // Every call tries the whole binding again.
    EXPECT_EQ(LoadFtd2xx(), FTD2XX_ENTRY_POINT_MISSING);
    EXPECT_EQ(Ftd2xxHandle(), NOT_LOADED);
}

// With no D2XX library on the search path.
TEST(DriverBinding, MissingLibraryLeavesNothingLoaded) {
    EXPECT_EQ(LoadFtd2xx(), FTD2XX_LIBRARY_NOT_FOUND);
    EXPECT_EQ(Ftd2xxHandle(), NOT_LOADED);
    EXPECT_EQ(LoadFtd2xx(), FTD2XX_LIBRARY_NOT_FOUND);
    EXPECT_EQ(AttachedDeviceCount(), 0u);
}

TEST(StatusNames, EveryStatusHasItsNameAndOthersAreUnknown) {
    const std::vector<std::string> names = {"FT_OK",
                                            "FT_INVALID_HANDLE",
                                            "FT_DEVICE_NOT_FOUND",
                                            "FT_DEVICE_NOT_OPENED",
                                            "FT_IO_ERROR",
                                            "FT_INSUFFICIENT_RESOURCES",
                                            "FT_INVALID_PARAMETER",
                                            "FT_INVALID_BAUD_RATE",
                                            "FT_DEVICE_NOT_OPENED_FOR_ERASE",
                                            "FT_DEVICE_NOT_OPENED_FOR_WRITE",
                                            "FT_FAILED_TO_WRITE_DEVICE",
                                            "FT_EEPROM_READ_FAILED",
                                            "FT_EEPROM_WRITE_FAILED",
                                            "FT_EEPROM_ERASE_FAILED",
                                            "FT_EEPROM_NOT_PRESENT",
                                            "FT_EEPROM_NOT_PROGRAMMED",
                                            "FT_INVALID_ARGS",
                                            "FT_NOT_SUPPORTED",
                                            "FT_OTHER_ERROR"};
    for (std::size_t status = 0; status < names.size(); ++status)
        EXPECT_EQ(FtStatusName(static_cast<std::int8_t>(status)), names[status]);
    for (const int status : {19, 20, 127, -1, -128})
        EXPECT_EQ(FtStatusName(static_cast<std::int8_t>(status)), "NEVIM");
}

}  // namespace kalvane
