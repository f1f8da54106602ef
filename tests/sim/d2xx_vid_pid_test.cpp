// The simulated D2XX library sees devices as FTDI's Linux library does:
// only FTDI's standard vendor and product IDs and the one pair that
// FT_SetVIDPID added in this process, unless the bench's switch is on. The
// Windows-like variant sees every device and lacks both names.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/sim/bench_fixture.h"

namespace bench_test {
namespace {

PFN_FT_SetVIDPID SetVidPid(const D2xxLibrary& library) {
    return reinterpret_cast<PFN_FT_SetVIDPID>(dlsym(library.module, "FT_SetVIDPID"));
}
PFN_FT_GetVIDPID GetVidPid(const D2xxLibrary& library) {
    return reinterpret_cast<PFN_FT_GetVIDPID>(dlsym(library.module, "FT_GetVIDPID"));
}

class VidPidTest : public BenchTest {
protected:
    void SetUp() override {
        BenchTest::SetUp();
        // The added pair lasts for the process: start from a standard one.
        ASSERT_EQ(SetVidPid(D2xx())(0x0403, 0x6001), FT_OK);
    }
    void TearDown() override {
        unsetenv("FTDI_BENCH_ANY_VID_PID");
        BenchTest::TearDown();
    }

    // Attaches an FT232R programmed with this pair; returns its location.
    DWORD AttachWithIds(WORD vendorId, WORD productId) {
        const unsigned index = Attach();
        const ftdi_bench::Device device = bench->DeviceAt(index);
        eeprom::EepromContents contents = bench->ReadContents(device);
        contents.vendorId = vendorId;
        contents.productId = productId;
        bench->WriteContents(device, contents);
        return device.location;
    }

    // What each listing entry point sees: the count, the device-info list's
    // USB IDs, and whether FT_Open(0) and FT_OpenEx by `location` open.
    struct Seen {
        DWORD count;
        std::vector<DWORD> ids;
        bool opensByLocation;
    };
    static Seen Look(const D2xxLibrary& d2xx, DWORD location) {
        Seen seen{};
        EXPECT_EQ(d2xx.FT_ListDevices(&seen.count, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
        DWORD listed = 0;
        EXPECT_EQ(d2xx.FT_CreateDeviceInfoList(&listed), FT_OK);
        std::vector<FT_DEVICE_LIST_INFO_NODE> nodes(listed + 1);
        if (listed > 0) {
            EXPECT_EQ(d2xx.FT_GetDeviceInfoList(nodes.data(), &listed), FT_OK);
        }
        for (DWORD i = 0; i < listed; ++i) seen.ids.push_back(nodes[i].ID);
        FT_HANDLE handle = nullptr;
        seen.opensByLocation = d2xx.FT_OpenEx(reinterpret_cast<void*>(std::uintptr_t{location}),
                                              FT_OPEN_BY_LOCATION, &handle) == FT_OK;
        if (seen.opensByLocation) d2xx.FT_Close(handle);
        return seen;
    }
};

TEST_F(VidPidTest, OnlyStandardPairsAndTheAddedOneAreListed) {
    for (WORD product : {0x6001, 0x6010, 0x6011, 0x6014, 0x6015}) AttachWithIds(0x0403, product);
    AttachWithIds(0x0403, 0x6006);  // FTDI's vendor ID, not a standard product
    const DWORD custom = AttachWithIds(0x10C4, 0xEA60);

    Seen seen = Look(D2xx(), custom);
    EXPECT_EQ(seen.count, 5u);
    EXPECT_EQ(seen.ids, (std::vector<DWORD>{0x04036001, 0x04036010, 0x04036011, 0x04036014, 0x04036015}));
    EXPECT_FALSE(seen.opensByLocation);

    ASSERT_EQ(SetVidPid(D2xx())(0x10C4, 0xEA60), FT_OK);
    DWORD vendorId = 0;
    DWORD productId = 0;
    ASSERT_EQ(GetVidPid(D2xx())(&vendorId, &productId), FT_OK);
    EXPECT_EQ(vendorId, 0x10C4u);
    EXPECT_EQ(productId, 0xEA60u);
    seen = Look(D2xx(), custom);
    EXPECT_EQ(seen.count, 6u);
    EXPECT_EQ(seen.ids.back(), 0x10C4EA60u);
    EXPECT_TRUE(seen.opensByLocation);
    // FT_Open counts by the listed devices: index 5 is the custom device.
    FT_HANDLE handle = nullptr;
    ASSERT_EQ(D2xx().FT_Open(5, &handle), FT_OK);
    FT_DEVICE type = 0;
    DWORD id = 0;
    EXPECT_EQ(D2xx().FT_GetDeviceInfo(handle, &type, &id, nullptr, nullptr, nullptr), FT_OK);
    EXPECT_EQ(id, 0x10C4EA60u);
    D2xx().FT_Close(handle);

    // A later pair replaces the added one.
    ASSERT_EQ(SetVidPid(D2xx())(0x1234, 0x5678), FT_OK);
    EXPECT_EQ(Look(D2xx(), custom).count, 5u);
    EXPECT_EQ(GetVidPid(D2xx())(nullptr, &productId), FT_INVALID_PARAMETER);
}

TEST_F(VidPidTest, AnOpenHandleOutlivesProgrammingAnotherPair) {
    Attach();
    FT_HANDLE handle = Open(0);
    FT_PROGRAM_DATA data = Record("VORT", "Widget", "J2000001");
    data.VendorId = 0x10C4;
    data.ProductId = 0xEA60;
    ASSERT_EQ(D2xx().FT_EE_Program(handle, &data), FT_OK);
    DWORD size = 0;
    EXPECT_EQ(D2xx().FT_EE_UASize(handle, &size), FT_OK);
    EXPECT_EQ(D2xx().FT_Close(handle), FT_OK);
    // Re-plugged, it is gone until its pair is added.
    EXPECT_EQ(Look(D2xx(), bench->DeviceAt(0).location).count, 0u);
}

TEST_F(VidPidTest, TheBenchSwitchListsEveryDevice) {
    const DWORD custom = AttachWithIds(0x10C4, 0xEA60);
    for (const char* value : {"", "0"}) {
        setenv("FTDI_BENCH_ANY_VID_PID", value, 1);
        EXPECT_EQ(Look(D2xx(), custom).count, 0u) << value;
    }
    setenv("FTDI_BENCH_ANY_VID_PID", "1", 1);
    const Seen seen = Look(D2xx(), custom);
    EXPECT_EQ(seen.count, 1u);
    EXPECT_EQ(seen.ids, std::vector<DWORD>{0x10C4EA60});
    EXPECT_TRUE(seen.opensByLocation);
}

TEST_F(VidPidTest, TheWindowsLikeVariantListsEveryDeviceAndLacksBothNames) {
    const D2xxLibrary& windows = LoadD2xx(KALVANE_TEST_WINDOWS_IDS_DIR "/libftd2xx.so");
    EXPECT_EQ(SetVidPid(windows), nullptr);
    EXPECT_EQ(GetVidPid(windows), nullptr);
    const DWORD custom = AttachWithIds(0x10C4, 0xEA60);
    EXPECT_EQ(Look(windows, custom).count, 1u);
    EXPECT_TRUE(Look(windows, custom).opensByLocation);
}

}  // namespace
}  // namespace bench_test
