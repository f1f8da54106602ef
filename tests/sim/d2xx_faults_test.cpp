// Faults injected through the bench: a faulted call returns the fault's
// status and does nothing else, once or every time.
#include <gtest/gtest.h>

#include "tests/sim/bench_fixture.h"

namespace bench_test {
namespace {

using FaultsTest = BenchTest;

struct FaultCase {
    // The test body tells only two names apart: "FT_EE_UASize" is called as itself and every other
    // name ends in FT_GetDeviceInfo, so a row for a third entry point needs its own branch.
    const char* entryPoint;
    bool once;
    // Compared as a whole list, so a row must hold exactly three entries.
    std::vector<FT_STATUS> statuses;  // of three calls in a row
};

class DeviceFaultTest : public BenchTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(DeviceFaultTest, ReturnsTheStatusOnceOrEveryTime) {
    Attach();
    FT_HANDLE handle = Open(0);
    // Set after the open, on the device the handle belongs to, so the first faulted call is the
    // first one in the loop.
    bench->SetDeviceFault(bench->DeviceAt(0), GetParam().entryPoint, FT_IO_ERROR, GetParam().once);
    const std::string entryPoint = GetParam().entryPoint;
    std::vector<FT_STATUS> statuses;
    for (int call = 0; call < 3; ++call) {
        if (entryPoint == "FT_EE_UASize") {
            // Left unset because only the status is compared.
            DWORD size;
            statuses.push_back(D2xx().FT_EE_UASize(handle, &size));
        } else {
            FT_DEVICE type;
            statuses.push_back(D2xx().FT_GetDeviceInfo(handle, &type, nullptr, nullptr, nullptr, nullptr));
        }
    }
    EXPECT_EQ(statuses, GetParam().statuses);
    D2xx().FT_Close(handle);
}

// With once set, the first call uses the fault up and the next two succeed; without it all three
// fail.
INSTANTIATE_TEST_SUITE_P(
    Faults, DeviceFaultTest,
    ::testing::Values(FaultCase{"FT_EE_UASize", true, {FT_IO_ERROR, FT_OK, FT_OK}},
                      FaultCase{"FT_EE_UASize", false, {FT_IO_ERROR, FT_IO_ERROR, FT_IO_ERROR}},
                      FaultCase{"FT_GetDeviceInfo", true, {FT_IO_ERROR, FT_OK, FT_OK}}));

TEST_F(FaultsTest, AFaultedProgrammingChangesNothing) {
    Attach();
    FT_HANDLE handle = Open(0);
    const ftdi_bench::Device device = bench->DeviceAt(0);
    const eeprom::EepromImage before = bench->ReadImage(device);
    bench->SetDeviceFault(device, "FT_EE_Program", FT_EEPROM_WRITE_FAILED, true);
    // The same record goes into both calls, so the later FT_OK shows that the fault, not the data,
    // caused the failure.
    FT_PROGRAM_DATA data = Record("VORT", "Tester", "AB000001");
    EXPECT_EQ(D2xx().FT_EE_Program(handle, &data), FT_EEPROM_WRITE_FAILED);
    EXPECT_EQ(bench->ReadImage(device), before);
    EXPECT_FALSE(bench->LastRecord(device));
    EXPECT_EQ(D2xx().FT_EE_Program(handle, &data), FT_OK);
    D2xx().FT_Close(handle);
}

TEST_F(FaultsTest, ClearingAFaultEndsIt) {
    Attach();
    FT_HANDLE handle = Open(0);
    // A repeating fault: the FT_OK below can come only from the clearing, not from an earlier call
    // having used it up.
    bench->SetDeviceFault(bench->DeviceAt(0), "FT_EE_UASize", FT_IO_ERROR, false);
    bench->ClearDeviceFault(bench->DeviceAt(0), "FT_EE_UASize");
    DWORD size;
    EXPECT_EQ(D2xx().FT_EE_UASize(handle, &size), FT_OK);
    D2xx().FT_Close(handle);
}

TEST_F(FaultsTest, AnOpenFaultHitsOnlyTheDeviceThatWouldBeOpened) {
    Attach(eeprom::ChipType::FT232R, 0x10);
    Attach(eeprom::ChipType::FT232R, 0x20);
    // The faults are crossed: device 1 refuses FT_OpenEx and device 0 refuses FT_Open. Both
    // repeat, so they still stand when each device is then opened through the other entry point,
    // which must work.
    bench->SetDeviceFault(bench->DeviceAt(1), "FT_OpenEx", FT_DEVICE_NOT_OPENED, false);
    bench->SetDeviceFault(bench->DeviceAt(0), "FT_Open", FT_INSUFFICIENT_RESOURCES, false);
    FT_HANDLE handle = nullptr;
    EXPECT_EQ(D2xx().FT_OpenEx(reinterpret_cast<void*>(std::uintptr_t{0x20}), FT_OPEN_BY_LOCATION, &handle),
              FT_DEVICE_NOT_OPENED);
    EXPECT_EQ(D2xx().FT_Open(0, &handle), FT_INSUFFICIENT_RESOURCES);
    // Neither failed open may leave a handle counted as open.
    EXPECT_EQ(bench->OpenHandleCount(), 0u);
    ASSERT_EQ(D2xx().FT_Open(1, &handle), FT_OK);
    D2xx().FT_Close(handle);
    ASSERT_EQ(D2xx().FT_OpenEx(reinterpret_cast<void*>(std::uintptr_t{0x10}), FT_OPEN_BY_LOCATION, &handle),
              FT_OK);
    D2xx().FT_Close(handle);
}

TEST_F(FaultsTest, AFaultedCloseLeavesTheDeviceOpen) {
    Attach();
    FT_HANDLE handle = Open(0);
    // Once only, so that the second close gets through and releases the handle.
    bench->SetDeviceFault(bench->DeviceAt(0), "FT_Close", FT_IO_ERROR, true);
    EXPECT_EQ(D2xx().FT_Close(handle), FT_IO_ERROR);
    EXPECT_EQ(bench->OpenHandleCount(), 1u);
    EXPECT_EQ(D2xx().FT_Close(handle), FT_OK);
    EXPECT_EQ(bench->OpenHandleCount(), 0u);
}

TEST_F(FaultsTest, ListingFailsUntilCleared) {
    Attach();
    bench->SetBenchFault("FT_ListDevices", FT_IO_ERROR, false);
    // A start value that differs from the real count of 1, so the check below shows that the
    // failing call wrote it.
    DWORD count = 77;
    EXPECT_EQ(D2xx().FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_IO_ERROR);
    EXPECT_EQ(count, 1u);  // written all the same: only the status says the call failed
    // A second failure shows that the first call did not use the fault up.
    EXPECT_EQ(D2xx().FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_IO_ERROR);
    bench->ClearBenchFault("FT_ListDevices");
    EXPECT_EQ(D2xx().FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
    EXPECT_EQ(count, 1u);
}

TEST_F(FaultsTest, FaultsBelongToTheRightKindOfEntryPoint) {
    Attach();
    // Programming acts on one device and listing on the whole bench, so each name is refused by
    // the other's setter; a name that is no entry point is refused too.
    EXPECT_THROW(bench->SetBenchFault("FT_EE_Program", FT_IO_ERROR, false), ftdi_bench::BenchError);
    EXPECT_THROW(bench->SetDeviceFault(bench->DeviceAt(0), "FT_ListDevices", FT_IO_ERROR, false),
                 ftdi_bench::BenchError);
    EXPECT_THROW(bench->SetDeviceFault(bench->DeviceAt(0), "FT_Nothing", FT_IO_ERROR, false),
                 ftdi_bench::BenchError);
}

TEST_F(FaultsTest, DetachingADeviceTakesItsFaultsAlong) {
    Attach();
    // Repeating, so only the detaching can end it before the newly attached device is opened at
    // index 0.
    bench->SetDeviceFault(bench->DeviceAt(0), "FT_Open", FT_IO_ERROR, false);
    bench->Detach(0);
    Attach();
    FT_HANDLE handle = Open(0);
    D2xx().FT_Close(handle);
}

}  // namespace
}  // namespace bench_test
