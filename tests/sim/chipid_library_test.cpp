// The simulated chip-ID library: the bench's FT232R devices with their
// locations and chip IDs.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/sim/bench_fixture.h"

namespace bench_test {
namespace {

class ChipIdTest : public BenchTest {
protected:
    // The fixture's Attach takes no chip ID, so the device spec is filled in here; its type stays
    // at the default.
    void AttachFt232r(DWORD location, DWORD chipId) {
        ftdi_bench::DeviceSpec spec;
        spec.location = location;
        spec.chipId = chipId;
        bench->Attach(spec);
    }
};

TEST_F(ChipIdTest, ListsOnlyTheFt232rDevices) {
    AttachFt232r(0x11, 0xAAAA0001);
    // Sits between the two FT232R devices so that the chip-ID indexes must close the gap: index 1
    // is the third device attached, at 0x33.
    Attach(eeprom::ChipType::FT232B, 0x22);
    AttachFt232r(0x33, 0xAAAA0003);
    DWORD count = 0;
    ASSERT_EQ(ChipId().FTID_GetNumDevices(&count), 0u);
    ASSERT_EQ(count, 2u);
    const DWORD expected[][2] = {{0x11, 0xAAAA0001}, {0x33, 0xAAAA0003}};
    for (DWORD index = 0; index < 2; ++index) {
        DWORD location = 0;
        DWORD chipId = 0;
        EXPECT_EQ(ChipId().FTID_GetDeviceLocationID(index, &location), 0u);
        EXPECT_EQ(ChipId().FTID_GetDeviceChipID(index, &chipId), 0u);
        EXPECT_EQ(location, expected[index][0]);
        EXPECT_EQ(chipId, expected[index][1]);
    }
    // Index 2 is one past the last FT232R. Both calls must fail and leave the 5 in place.
    DWORD value = 5;
    EXPECT_NE(ChipId().FTID_GetDeviceLocationID(2, &value), 0u);
    EXPECT_NE(ChipId().FTID_GetDeviceChipID(2, &value), 0u);
    EXPECT_EQ(value, 5u);
}

TEST_F(ChipIdTest, NoBenchNoDevice) {
    AttachFt232r(0x11, 1);
    // The library is already loaded or loads just below, and either way has to look at the
    // variable when called. The count then succeeds with 0 and overwrites the 9.
    test_support::UnsetEnvironment("FTDI_BENCH");
    DWORD count = 9;
    ASSERT_EQ(ChipId().FTID_GetNumDevices(&count), 0u);
    EXPECT_EQ(count, 0u);
}

TEST_F(ChipIdTest, TheChipIdCannotBeReadWhileTheDeviceIsOpen) {
    AttachFt232r(0x11, 0x1234);
    // Index 0 means the same device in both libraries here, as it is the only one attached.
    FT_HANDLE handle = Open(0);
    DWORD chipId = 0;
    EXPECT_NE(ChipId().FTID_GetDeviceChipID(0, &chipId), 0u);
    D2xx().FT_Close(handle);
    EXPECT_EQ(ChipId().FTID_GetDeviceChipID(0, &chipId), 0u);
    EXPECT_EQ(chipId, 0x1234u);
}

TEST_F(ChipIdTest, Faults) {
    AttachFt232r(0x11, 0x1234);
    // The bench-wide fault fires once, so the second count succeeds. The device fault hits only
    // the chip-ID call, and the location of the same device can still be read.
    bench->SetBenchFault("FTID_GetNumDevices", 7, true);
    bench->SetDeviceFault(bench->DeviceAt(0), "FTID_GetDeviceChipID", 4, false);
    DWORD value = 0;
    EXPECT_EQ(ChipId().FTID_GetNumDevices(&value), 7u);
    EXPECT_EQ(ChipId().FTID_GetNumDevices(&value), 0u);
    EXPECT_EQ(ChipId().FTID_GetDeviceChipID(0, &value), 4u);
    EXPECT_EQ(ChipId().FTID_GetDeviceLocationID(0, &value), 0u);
}

// As FTDI's Linux library: nothing answers outside the span between
// FTID_Constructor and FTID_Destructor, and the bench notes both calls.
TEST_F(ChipIdTest, AnswersOnlyBetweenConstructorAndDestructor) {
    AttachFt232r(0x11, 0x1234);
    // Both functions are called through the constructor's pointer type. They are looked up by name
    // because the library table does not keep them.
    const auto call = [](const char* name) {
        reinterpret_cast<PFN_FTID_Constructor>(dlsym(ChipId().module, name))();
    };
    ChipId();  // loaded and set up by now
    // If this test was the first to load the library, the set-up call has already been noted in
    // this folder. Removing the notes leaves just the two calls made below.
    std::remove((bench->Folder() + "/chipid-calls").c_str());
    DWORD value = 0;
    call("FTID_Destructor");
    EXPECT_EQ(ChipId().FTID_GetNumDevices(&value), FT_INVALID_HANDLE);
    EXPECT_EQ(ChipId().FTID_GetDeviceLocationID(0, &value), FT_INVALID_HANDLE);
    EXPECT_EQ(ChipId().FTID_GetDeviceChipID(0, &value), FT_INVALID_HANDLE);
    EXPECT_EQ(value, 0u);
    // The library stays loaded for the whole process, so it must be set up again here or later
    // tests would find it shut down.
    call("FTID_Constructor");
    EXPECT_EQ(ChipId().FTID_GetDeviceChipID(0, &value), 0u);
    EXPECT_EQ(value, 0x1234u);
    EXPECT_EQ(test_support::ReadFile(bench->Folder() + "/chipid-calls"),
              "FTID_Destructor\nFTID_Constructor\n");
}

}  // namespace
}  // namespace bench_test
