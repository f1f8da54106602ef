// ReadChipId and LoadChipIdLibrary on the simulated bench: every way out of
// ReadChipId, and the check of the chip-ID library file.
#include "ftdi/chip_id.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ftdi/ftd2xxEx.h"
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
using Outcome = ChipIdReading::Outcome;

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

// A stand-in for FT_Close that closes through the bench and then changes
// the bench as `afterClose` says: what a line does between the close and the
// re-open.
PFN_FT_Close benchClose;
std::function<void()> afterClose;

FT_STATUS WINAPI CloseAndChangeTheBench(FT_HANDLE handle) {
    const FT_STATUS status = benchClose(handle);
    if (afterClose) std::exchange(afterClose, nullptr)();
    return status;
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

    ExpectReadChipId(device, Outcome::Read, kChipId, true);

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
    ASSERT_EQ(ReadChipId(handle).outcome, Outcome::Read);
    ASSERT_EQ(ReadChipId(handle).outcome, Outcome::Read);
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

    ExpectReadChipId(device, Outcome::Read, kChipId, true);
}

TEST_F(ChipIdTest, OtherChipsGetThePlaceholderWithoutTheFileBeingRead) {
    fs::remove(LibraryFile());  // a read of it would raise
    for (ChipType type : {ChipType::FT232B, ChipType::FT2232C}) {
        SCOPED_TRACE(ftdi_bench::ChipTypeName(type));
        const auto device = AttachAndOpen({type, std::nullopt, std::nullopt});
        const FT_HANDLE before = handle;

        ExpectReadChipId(device, Outcome::Read, 0x12345678u, true);

        EXPECT_EQ(handle, before);
        EXPECT_EQ(ChipIdModule, NOT_LOADED);
        FT_Close(handle);
        handle = nullptr;
    }
}

// A failure before the close leaves the device open under its handle. One
// that says the board has gone (it no longer answers under its handle, or
// no longer lists with it) is another device: the caller must not program.
TEST_F(ChipIdTest, FailuresBeforeTheCloseLeaveTheDeviceOpenUnderItsHandle) {
    const auto device = AttachAndOpen(kFt232r);
    const FT_HANDLE before = handle;
    const struct {
        const char* entryPoint;
        bool benchWide;
        Outcome outcome;
    } faults[] = {
        {"FT_GetDeviceInfo", false, Outcome::OtherDevice},
        {"FT_CreateDeviceInfoList", true, Outcome::Unread},
        {"FT_GetDeviceInfoList", true, Outcome::Unread},
        {"FT_Close", false, Outcome::Unread},
    };
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.entryPoint);
        if (fault.benchWide) {
            bench->SetBenchFault(fault.entryPoint, FT_IO_ERROR, true);
        } else {
            bench->SetDeviceFault(device, fault.entryPoint, FT_IO_ERROR, true);
        }

        ExpectReadChipId(device, fault.outcome, 0, true);

        EXPECT_EQ(handle, before);
    }
}

TEST_F(ChipIdTest, AnOpenBoardNoLongerListedIsAnotherDevice) {
    const auto device = AttachAndOpen(kFt232r);
    const FT_HANDLE before = handle;
    // The library now lists another bench, on which no device is open.
    ftdi_bench::Bench other(folder + "/other-bench");
    other.Init();
    other.Attach(kFt232r);
    test_support::SetEnvironment("FTDI_BENCH", other.Folder());

    ExpectReadChipId(device, Outcome::OtherDevice, 0, true);

    EXPECT_EQ(handle, before);
}

// The chip-ID library fails after the close: the device is opened again
// all the same, so that the caller gets it back.
TEST_F(ChipIdTest, FailuresOfTheChipIdLibraryReopenTheDevice) {
    const auto device = AttachAndOpen(kFt232r);
    const struct {
        const char* entryPoint;
        bool benchWide;
    } faults[] = {
        {"FTID_GetNumDevices", true},
        {"FTID_GetDeviceLocationID", false},  // no chip-ID device at the location
        {"FTID_GetDeviceChipID", false},
    };
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.entryPoint);
        if (fault.benchWide) {
            bench->SetBenchFault(fault.entryPoint, FT_IO_ERROR, true);
        } else {
            bench->SetDeviceFault(device, fault.entryPoint, FT_IO_ERROR, true);
        }

        ExpectReadChipId(device, Outcome::Unread, 0, true);
    }
}

// The device at the location cannot be opened again: nothing is left open,
// and the null handle tells the caller not to program.
TEST_F(ChipIdTest, AReopenThatFailsLeavesNothingOpen) {
    const auto device = AttachAndOpen(kFt232r);
    bench->SetDeviceFault(device, "FT_OpenEx", FT_DEVICE_NOT_OPENED, true);

    ExpectReadChipId(device, Outcome::Unread, 0, false);
}

// What another fixture's board does between the close and the re-open never
// makes the chip ID, or the handle, another board's: the device is found
// again by the location it had, and checked to be the same board.
TEST_F(ChipIdTest, TheBoardAtTheLocationIsReopenedOnlyWhenItIsTheSameBoard) {
    static constexpr DWORD kOtherChipId = 0x0BADF00D;
    benchClose = FT_Close;
    EntryPointOverride<PFN_FT_Close> close(FT_Close, CloseAndChangeTheBench);
    const struct {
        const char* name;
        void (*change)(ftdi_bench::Bench& bench);  // the open board is at index 1
        Outcome outcome;
        DWORD chipId;
    } cases[] = {
        {"the board before it in the list unplugged", [](ftdi_bench::Bench& b) { b.Detach(0); },
         Outcome::Read, kChipId},
        {"it unplugged", [](ftdi_bench::Bench& b) { b.Detach(1); }, Outcome::OtherDevice, 0},
        {"it replaced by another board at its location",
         [](ftdi_bench::Bench& b) {
             b.Detach(1);
             b.SetSerialNumber(b.DeviceAt(b.Attach({ChipType::FT232R, kLocation, kOtherChipId})), "J2000002");
         },
         Outcome::OtherDevice, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ftdi_bench::Bench& b = *bench;
        b.Attach({ChipType::FT232R, 0x1111, 0x11111111});
        const auto device = AttachAndOpen(kFt232r);
        b.SetSerialNumber(device, "J2000001");
        b.Attach({ChipType::FT232R, 0x3333, 0x33333333});
        afterClose = [&] { c.change(b); };

        ExpectReadChipId(device, c.outcome, c.chipId, c.outcome == Outcome::Read);

        if (handle != nullptr) {
            char serialNumber[17]{};
            EXPECT_EQ(FT_GetDeviceInfo(handle, nullptr, nullptr, serialNumber, nullptr, nullptr), FT_OK);
            EXPECT_STREQ(serialNumber, "J2000001");
            FT_Close(handle);
            handle = nullptr;
        }
        while (!b.Devices().empty()) b.Detach(0);
    }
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

        ExpectReadChipId(device, Outcome::Unread, 0, true);
        EXPECT_EQ(handle, before);
        EXPECT_EQ(ChipIdModule, NOT_LOADED);

        RestoreLibraryFile();
        ExpectReadChipId(device, Outcome::Read, kChipId, true);
        UnloadChipIdLibrary();
    }
}

TEST_F(ChipIdTest, OnceLoadedTheFileIsNotLookedAtAgain) {
    const auto device = AttachAndOpen(kFt232r);
    ASSERT_EQ(ReadChipId(handle).outcome, Outcome::Read);
    const ModuleHandle loaded = ChipIdModule;
    // Moved away rather than removed: Windows does not delete a loaded library.
    fs::rename(LibraryFile(), LibraryFile() + ".moved");

    EXPECT_TRUE(LoadChipIdLibrary());
    const ChipIdReading reading = ReadChipId(handle);

    EXPECT_EQ(reading.outcome, Outcome::Read);
    EXPECT_EQ(reading.chipId, kChipId);
    EXPECT_EQ(ChipIdModule, loaded);
    EXPECT_TRUE(IsOpen(device));
}

// The library file's I/O error is handed back, not raised, with the device
// still open under its handle.
TEST_F(ChipIdTest, AMissingFileIsUnreadWithFileNotFoundAndTheDeviceStillOpen) {
    const auto device = AttachAndOpen(kFt232r);
    const FT_HANDLE before = handle;
    fs::remove(LibraryFile());

    const ChipIdReading reading = ReadChipId(handle);

    EXPECT_EQ(reading.outcome, Outcome::Unread);
    EXPECT_EQ(reading.error, "File not found");
    EXPECT_EQ(reading.chipId, 0u);
    EXPECT_EQ(handle, before);
    EXPECT_TRUE(IsOpen(device));
    EXPECT_EQ(ChipIdModule, NOT_LOADED);
}

}  // namespace kalvane
