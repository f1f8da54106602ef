// ReadChipId and LoadChipIdLibrary on the simulated bench: every way out of
// ReadChipId, and the check of the chip-ID library file.
#include "ftdi/chip_id.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ftdi/ftd2xxEx.h"
#include "platform/platform_error.h"
#include "tests/ftdi/chip_id_test_fixture.h"
#include "tests/support/environment.h"

namespace kalvane {

namespace fs = std::filesystem;
using ftdi_bench::ChipType;
using ftdi_bench::DeviceSpec;

namespace {

constexpr DWORD kChipId = 0xCAFEF00D;
constexpr DWORD kLocation = 0x2222;
const DeviceSpec kFt232r{ChipType::FT232R, kLocation, kChipId};
constexpr DWORD kUnset = 0xFFFFFFFF;  // what the chip-ID variable holds before a call

// Replaces the entry point variable `slot` with a stand-in while in scope.
template <typename Pointer>
class EntryPointOverride {
public:
    EntryPointOverride(Pointer& slot, Pointer replacement) : slot_(slot), original_(slot) {
        slot = replacement;
    }
    ~EntryPointOverride() { slot_ = original_; }

private:
    Pointer& slot_;
    Pointer original_;
};

// Stand-ins that pass the first call of the device-info list through to the
// bench and fail the second, the one made after the device was closed.
PFN_FT_CreateDeviceInfoList benchCreateDeviceInfoList;
PFN_FT_GetDeviceInfoList benchGetDeviceInfoList;
int deviceInfoListCalls;

FT_STATUS WINAPI CreateDeviceInfoListFailingTheSecondTime(DWORD* count) {
    return ++deviceInfoListCalls == 2 ? FT_IO_ERROR : benchCreateDeviceInfoList(count);
}

FT_STATUS WINAPI GetDeviceInfoListFailingTheSecondTime(FT_DEVICE_LIST_INFO_NODE* nodes, DWORD* count) {
    return ++deviceInfoListCalls == 2 ? FT_IO_ERROR : benchGetDeviceInfoList(nodes, count);
}

void DamageByFlippingOneByte(const std::string& path) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekg(1000);
    const char byte = static_cast<char>(file.get());
    file.seekp(1000);
    file.put(static_cast<char>(byte ^ 0x01));
}

void DamageByDroppingTheLastByte(const std::string& path) {
    fs::resize_file(path, fs::file_size(path) - 1);
}

}  // namespace

TEST_F(ChipIdTest, ReadsTheChipIdOfAnFt232rAndReopensItByLocation) {
    const auto device = AttachAndOpen(kFt232r);

    ExpectReadChipId(device, true, kChipId, true);

    FT_DEVICE type = 0;
    EXPECT_EQ(FT_GetDeviceInfo(handle, &type, nullptr, nullptr, nullptr, nullptr), FT_OK);
    EXPECT_EQ(type, FT_DEVICE_232R);
    EXPECT_NE(ChipIdModule, NOT_LOADED);
}

// A library with FTDI's Linux set-up and clean-up (as the bench's) has
// FTID_Constructor called once after loading and FTID_Destructor before it
// is freed; the bench notes both.
TEST_F(ChipIdTest, SetsUpTheLibraryOnceAfterLoadingAndCleansUpBeforeFreeing) {
    const std::string calls = bench->Folder() + "/chipid-calls";
    AttachAndOpen(kFt232r);
    DWORD chipId = kUnset;
    ASSERT_TRUE(ReadChipId(handle, chipId));
    ASSERT_TRUE(ReadChipId(handle, chipId));
    EXPECT_EQ(test_support::ReadFile(calls), "FTID_Constructor\n");
    UnloadChipIdLibrary();
    EXPECT_EQ(test_support::ReadFile(calls), "FTID_Constructor\nFTID_Destructor\n");
    UnloadChipIdLibrary();
    EXPECT_EQ(test_support::ReadFile(calls), "FTID_Constructor\nFTID_Destructor\n");
}

// The start-up line names the very file this build accepts: the bench's
// library, by its size and its MD5 as md5sum gives it.
TEST_F(ChipIdTest, TheAcceptedFileIsNamedBySizeAndDigest) {
    if (!KALVANE_TEST_HAS_MD5SUM) GTEST_SKIP() << "no md5sum command on this system";
    std::string digest(32, '?');
    FILE* md5sum = popen(("md5sum " + LibraryFile()).c_str(), "r");
    ASSERT_NE(md5sum, nullptr);
    ASSERT_EQ(std::fread(digest.data(), 1, digest.size(), md5sum), digest.size());
    pclose(md5sum);
    EXPECT_EQ(AcceptedChipIdFileText(),
              "kalvane: STORECHIPID accepts only the chip-ID library libftchipid.so of " +
                  std::to_string(fs::file_size(LibraryFile())) + " bytes with MD5 " + digest +
                  " (the simulated bench's library: a test build)");
}

TEST_F(ChipIdTest, FindsTheOpenDeviceAmongSeveral) {
    bench->Attach({ChipType::FT232B, 0x1111, std::nullopt});
    bench->Attach({ChipType::FT232R, 0x3333, 0x11111111});
    const auto device = AttachAndOpen(kFt232r);  // third in the list
    bench->Attach({ChipType::FT232R, 0x4444, 0x44444444});

    ExpectReadChipId(device, true, kChipId, true);
}

TEST_F(ChipIdTest, OtherChipsGetThePlaceholderWithoutTheFileBeingRead) {
    fs::remove(LibraryFile());  // a read of it would raise
    for (ChipType type : {ChipType::FT232B, ChipType::FT2232C}) {
        SCOPED_TRACE(ftdi_bench::ChipTypeName(type));
        const auto device = AttachAndOpen({type, std::nullopt, std::nullopt});
        const FT_HANDLE before = handle;

        ExpectReadChipId(device, true, 0x12345678u, true);

        EXPECT_EQ(handle, before);
        EXPECT_EQ(ChipIdModule, NOT_LOADED);
        FT_Close(handle);
        handle = nullptr;
    }
}

TEST_F(ChipIdTest, FailuresBeforeTheCloseLeaveTheDeviceOpenUnderItsHandle) {
    const auto device = AttachAndOpen(kFt232r);
    const FT_HANDLE before = handle;
    const struct {
        const char* entryPoint;
        bool benchWide;
    } faults[] = {
        {"FT_GetDeviceInfo", false},
        {"FT_CreateDeviceInfoList", true},
        {"FT_GetDeviceInfoList", true},
        {"FT_Close", false},
    };
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.entryPoint);
        if (fault.benchWide) {
            bench->SetBenchFault(fault.entryPoint, FT_IO_ERROR, true);
        } else {
            bench->SetDeviceFault(device, fault.entryPoint, FT_IO_ERROR, true);
        }

        ExpectReadChipId(device, false, 0, true);

        EXPECT_EQ(handle, before);
    }
}

TEST_F(ChipIdTest, HandleMissingFromTheDeviceInfoListLeavesTheDeviceOpen) {
    const auto device = AttachAndOpen(kFt232r);
    const FT_HANDLE before = handle;
    // The library now lists another bench, on which no device is open.
    ftdi_bench::Bench other(folder + "/other-bench");
    other.Init();
    other.Attach(kFt232r);
    test_support::SetEnvironment("FTDI_BENCH", other.Folder());

    ExpectReadChipId(device, false, 0, true);

    EXPECT_EQ(handle, before);
}

TEST_F(ChipIdTest, FailuresAfterTheCloseLeaveTheDeviceClosedAndTheHandleNull) {
    const auto device = AttachAndOpen(kFt232r);
    benchCreateDeviceInfoList = FT_CreateDeviceInfoList;
    benchGetDeviceInfoList = FT_GetDeviceInfoList;

    const struct {
        const char* name;
        PFN_FT_CreateDeviceInfoList createDeviceInfoList;
        PFN_FT_GetDeviceInfoList getDeviceInfoList;
        const char* chipIdFault;
    } cases[] = {
        {"rebuilding the list", CreateDeviceInfoListFailingTheSecondTime, FT_GetDeviceInfoList, nullptr},
        {"fetching the rebuilt list", FT_CreateDeviceInfoList, GetDeviceInfoListFailingTheSecondTime,
         nullptr},
        {"counting chip-ID devices", FT_CreateDeviceInfoList, FT_GetDeviceInfoList, "FTID_GetNumDevices"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(handle != nullptr || FT_Open(0, &handle) == FT_OK);
        EntryPointOverride<PFN_FT_CreateDeviceInfoList> create(FT_CreateDeviceInfoList,
                                                               c.createDeviceInfoList);
        EntryPointOverride<PFN_FT_GetDeviceInfoList> get(FT_GetDeviceInfoList, c.getDeviceInfoList);
        deviceInfoListCalls = 0;
        if (c.chipIdFault != nullptr) bench->SetBenchFault(c.chipIdFault, FT_IO_ERROR, true);

        ExpectReadChipId(device, false, 0, false);
    }
}

TEST_F(ChipIdTest, NoChipIdDeviceAtTheLocationStillReopensTheDevice) {
    const auto device = AttachAndOpen(kFt232r);
    // The chip-ID library then reports no location at all for the device.
    bench->SetDeviceFault(device, "FTID_GetDeviceLocationID", FT_IO_ERROR, false);

    ExpectReadChipId(device, false, 0, true);
}

TEST_F(ChipIdTest, AChipIdReadIsKeptWhenTheReopenFails) {
    const auto device = AttachAndOpen(kFt232r);
    bench->SetDeviceFault(device, "FT_OpenEx", FT_DEVICE_NOT_OPENED, true);

    ExpectReadChipId(device, false, kChipId, false);
}

TEST_F(ChipIdTest, ADamagedFileIsRejectedAndCheckedAgainOnTheNextCall) {
    const auto device = AttachAndOpen(kFt232r);
    const struct {
        const char* name;
        void (*damage)(const std::string& path);
    } damages[] = {
        {"one byte changed", DamageByFlippingOneByte},
        {"one byte short", DamageByDroppingTheLastByte},
    };
    for (const auto& d : damages) {
        SCOPED_TRACE(d.name);
        d.damage(LibraryFile());
        const FT_HANDLE before = handle;

        ExpectReadChipId(device, false, 0, true);
        EXPECT_EQ(handle, before);
        EXPECT_EQ(ChipIdModule, NOT_LOADED);

        RestoreLibraryFile();
        ExpectReadChipId(device, true, kChipId, true);
        UnloadChipIdLibrary();
    }
}

TEST_F(ChipIdTest, OnceLoadedTheFileIsNotLookedAtAgain) {
    const auto device = AttachAndOpen(kFt232r);
    DWORD chipId = kUnset;
    ASSERT_TRUE(ReadChipId(handle, chipId));
    const ModuleHandle loaded = ChipIdModule;
    // Moved away rather than removed: Windows does not delete a loaded library.
    fs::rename(LibraryFile(), LibraryFile() + ".moved");

    EXPECT_TRUE(LoadChipIdLibrary());
    chipId = kUnset;
    EXPECT_TRUE(ReadChipId(handle, chipId));

    EXPECT_EQ(chipId, kChipId);
    EXPECT_EQ(ChipIdModule, loaded);
    EXPECT_TRUE(IsOpen(device));
}

TEST_F(ChipIdTest, AMissingFileRaisesFileNotFoundWithTheDeviceStillOpen) {
    const auto device = AttachAndOpen(kFt232r);
    const FT_HANDLE before = handle;
    fs::remove(LibraryFile());
    DWORD chipId = kUnset;

    try {
        ReadChipId(handle, chipId);
        ADD_FAILURE() << "no exception";
    } catch (const platform::PlatformError& error) {
        EXPECT_STREQ(error.what(), "File not found");
    }

    EXPECT_EQ(chipId, 0u);
    EXPECT_EQ(handle, before);
    EXPECT_TRUE(IsOpen(device));
    EXPECT_EQ(ChipIdModule, NOT_LOADED);
}

}  // namespace kalvane
