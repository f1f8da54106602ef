// The simulated D2XX library's devices and handles: counting, opening,
// closing, the handle rules, handles of other processes, and a malformed
// bench.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>

#include "tests/sim/bench_fixture.h"

namespace bench_test {
namespace {

DWORD Count() {
    // Starts at a value no test expects, so a call that reports success without writing the count
    // is noticed.
    DWORD count = 0xDEAD;
    EXPECT_EQ(D2xx().FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
    return count;
}

using DevicesTest = BenchTest;

// A dual-port chip counts once per channel, as FTDI's library lists it.
TEST_F(DevicesTest, CountsTheDevicesAttachedAtTheMomentOfTheCall) {
    // The count is taken afresh on each call: 0 on the empty bench, 1 + 2 = 3 with the dual-port
    // chip, and 2 once the FT232R at index 0 is gone.
    EXPECT_EQ(Count(), 0u);
    Attach();
    Attach(eeprom::ChipType::FT2232C);
    EXPECT_EQ(Count(), 3u);
    bench->Detach(0);
    EXPECT_EQ(Count(), 2u);
}

TEST_F(DevicesTest, NoBenchMeansNoDevice) {
    Attach();
    test_support::UnsetEnvironment("FTDI_BENCH");
    EXPECT_EQ(Count(), 0u);
    // A folder that does not exist counts as no bench, just like the unset variable. Counting
    // succeeds with 0, and only opening reports an error.
    test_support::SetEnvironment("FTDI_BENCH", folder + "/missing");
    EXPECT_EQ(Count(), 0u);
    FT_HANDLE handle = nullptr;
    EXPECT_EQ(D2xx().FT_Open(0, &handle), FT_DEVICE_NOT_FOUND);
}

TEST_F(DevicesTest, ListingOtherThanTheNumberIsNotSupported) {
    char serial[64];
    EXPECT_EQ(D2xx().FT_ListDevices(nullptr, serial, FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER),
              FT_NOT_SUPPORTED);
}

TEST_F(DevicesTest, OpensGiveDistinctHandlesThatAreNeverReused) {
    Attach();
    Attach(eeprom::ChipType::FT232B, 0x2222);
    // Collects the handles of all three rounds, six in the end. Insert reports false for a value
    // already there, so a handle reused after its close fails the test.
    std::set<FT_HANDLE> seen;
    for (int round = 0; round < 3; ++round) {
        FT_HANDLE first = Open(0);
        FT_HANDLE second = nullptr;
        ASSERT_EQ(
            D2xx().FT_OpenEx(reinterpret_cast<void*>(std::uintptr_t{0x2222}), FT_OPEN_BY_LOCATION, &second),
            FT_OK);
        EXPECT_NE(first, nullptr);
        EXPECT_TRUE(seen.insert(first).second);
        EXPECT_TRUE(seen.insert(second).second);
        EXPECT_EQ(bench->OpenHandleCount(), 2u);
        EXPECT_EQ(D2xx().FT_Close(first), FT_OK);
        EXPECT_EQ(D2xx().FT_Close(second), FT_OK);
        EXPECT_EQ(bench->OpenHandleCount(), 0u);
    }
}

TEST_F(DevicesTest, OpensBySerialNumberAndDescription) {
    Attach();
    Attach();
    FT_HANDLE handle = nullptr;
    // Devices attached without a serial number are numbered in order, so this is the second one.
    // The list below proves it, as the handle shows on node 1.
    ASSERT_EQ(D2xx().FT_OpenEx(const_cast<char*>("BN000002"), FT_OPEN_BY_SERIAL_NUMBER, &handle), FT_OK);
    FT_DEVICE_LIST_INFO_NODE nodes[2];
    DWORD count = 0;
    ASSERT_EQ(D2xx().FT_CreateDeviceInfoList(&count), FT_OK);
    ASSERT_EQ(D2xx().FT_GetDeviceInfoList(nodes, &count), FT_OK);
    EXPECT_EQ(nodes[1].ftHandle, handle);
    FT_HANDLE other = nullptr;
    // Both devices have this description and the second is already open, so the call succeeds by
    // opening the first.
    EXPECT_EQ(D2xx().FT_OpenEx(const_cast<char*>("FT232R USB UART"), FT_OPEN_BY_DESCRIPTION, &other), FT_OK);
    // The failed open leaves the variable other alone. It still holds the handle opened by
    // description, which the last line closes.
    EXPECT_EQ(D2xx().FT_OpenEx(const_cast<char*>("nothing"), FT_OPEN_BY_SERIAL_NUMBER, &other),
              FT_DEVICE_NOT_FOUND);
    D2xx().FT_Close(handle);
    D2xx().FT_Close(other);
}

TEST_F(DevicesTest, OpeningWhatIsNotThereOrIsOpenFails) {
    Attach(eeprom::ChipType::FT232R, 0x1111);
    // A mark, not a real handle: the three failed opens below must not overwrite it.
    FT_HANDLE handle = reinterpret_cast<FT_HANDLE>(0x5);
    EXPECT_EQ(D2xx().FT_Open(1, &handle), FT_DEVICE_NOT_FOUND);
    EXPECT_EQ(D2xx().FT_Open(-1, &handle), FT_DEVICE_NOT_FOUND);
    EXPECT_EQ(D2xx().FT_OpenEx(reinterpret_cast<void*>(std::uintptr_t{0x1112}), FT_OPEN_BY_LOCATION, &handle),
              FT_DEVICE_NOT_FOUND);
    EXPECT_EQ(handle, reinterpret_cast<FT_HANDLE>(0x5)) << "a failed open leaves the handle variable alone";
    FT_HANDLE open = Open(0);
    // An open device is reported as not opened, which callers can tell from one that is not there.
    // The open count of 1 afterwards shows that the refused opens left nothing behind.
    EXPECT_EQ(D2xx().FT_Open(0, &handle), FT_DEVICE_NOT_OPENED);
    EXPECT_EQ(D2xx().FT_OpenEx(reinterpret_cast<void*>(std::uintptr_t{0x1111}), FT_OPEN_BY_LOCATION, &handle),
              FT_DEVICE_NOT_OPENED);
    EXPECT_EQ(bench->OpenHandleCount(), 1u);
    D2xx().FT_Close(open);
}

// Every call that takes a handle, with harmless other arguments.
std::vector<std::pair<const char*, std::function<FT_STATUS(FT_HANDLE)>>> CallsWithHandle() {
    // Static, because the lambdas run after this function has returned and still write to these
    // variables. The library table also lives until the process ends.
    static FT_PROGRAM_DATA data{};
    static DWORD value;
    static FT_DEVICE type;
    static UCHAR byte;
    const D2xxLibrary& d = D2xx();
    return {
        {"FT_Close", [&](FT_HANDLE h) { return d.FT_Close(h); }},
        {"FT_EE_Program", [&](FT_HANDLE h) { return d.FT_EE_Program(h, &data); }},
        {"FT_EE_Read", [&](FT_HANDLE h) { return d.FT_EE_Read(h, &data); }},
        {"FT_EE_UASize", [&](FT_HANDLE h) { return d.FT_EE_UASize(h, &value); }},
        {"FT_GetDeviceInfo",
         [&](FT_HANDLE h) { return d.FT_GetDeviceInfo(h, &type, nullptr, nullptr, nullptr, nullptr); }},
        {"FT_SetBaudRate", [&](FT_HANDLE h) { return d.FT_SetBaudRate(h, 9600); }},
        {"FT_Read", [&](FT_HANDLE h) { return d.FT_Read(h, &byte, 1, &value); }},
        {"FT_ReadEE",
         [&](FT_HANDLE h) {
             WORD word;
             return d.FT_ReadEE(h, 0, &word);
         }},
        {"FT_GetLatencyTimer", [&](FT_HANDLE h) { return d.FT_GetLatencyTimer(h, &byte); }},
        {"FT_W32_GetLastError", [&](FT_HANDLE h) { return d.FT_W32_GetLastError(h); }},
    };
}

TEST_F(DevicesTest, NullClosedAndUnknownHandlesAreInvalidEverywhere) {
    Attach();
    FT_HANDLE closed = Open(0);
    ASSERT_EQ(D2xx().FT_Close(closed), FT_OK);
    // The second open gives the device a new handle, so the closed one stays invalid even though
    // its device is open again.
    FT_HANDLE open = Open(0);
    // One past a live handle: neither null nor ever given out, and close enough to catch a lookup
    // that is not exact.
    const FT_HANDLE unknown = reinterpret_cast<FT_HANDLE>(reinterpret_cast<std::uintptr_t>(open) + 1);
    const FT_HANDLE invalidHandles[] = {nullptr, closed, unknown};
    for (const auto& [name, call] : CallsWithHandle()) {
        for (FT_HANDLE handle : invalidHandles) {
            EXPECT_EQ(call(handle), FT_INVALID_HANDLE) << name << " with " << handle;
        }
    }
    // Kept out of the table because it returns a truth value instead of a status: 0 means failure.
    EXPECT_EQ(D2xx().FT_W32_PurgeComm(nullptr, 0), 0);
    // FT_Close is among the calls tried, so a close that took a wrong handle for the live one
    // would show here.
    EXPECT_EQ(bench->OpenHandleCount(), 1u) << "no failed call closed the open handle";
    D2xx().FT_Close(open);
}

TEST_F(DevicesTest, EntryPointsTheToolNeverCallsAreNotSupported) {
    Attach();
    FT_HANDLE handle = Open(0);
    EXPECT_EQ(D2xx().FT_SetBaudRate(handle, 9600), FT_NOT_SUPPORTED);
    EXPECT_EQ(D2xx().FT_EE_UAWrite(handle, nullptr, 0), FT_NOT_SUPPORTED);
    // The Windows-style calls have no status to return. They give 0, or a handle of -1 for the
    // file open, and FT_W32_GetLastError supplies the reason.
    EXPECT_EQ(D2xx().FT_W32_PurgeComm(handle, 0), 0);
    EXPECT_EQ(D2xx().FT_W32_GetLastError(handle), FT_NOT_SUPPORTED);
    EXPECT_EQ(D2xx().FT_W32_CreateFile("x", 0, 0, nullptr, 0, 0, nullptr), reinterpret_cast<FT_HANDLE>(-1));
    D2xx().FT_Close(handle);
}

TEST_F(DevicesTest, ADeviceDetachedWhileOpenFailsUntilItsHandleIsClosed) {
    Attach();
    FT_HANDLE handle = Open(0);
    // Detaching does not close the handle. It still counts as open, and calls through it fail with
    // an I/O error and not as an invalid handle, until the caller closes it.
    bench->Detach(0);
    DWORD size = 0;
    EXPECT_EQ(D2xx().FT_EE_UASize(handle, &size), FT_IO_ERROR);
    EXPECT_EQ(bench->OpenHandleCount(), 1u);
    EXPECT_EQ(D2xx().FT_Close(handle), FT_OK);
    EXPECT_EQ(bench->OpenHandleCount(), 0u);
}

TEST_F(DevicesTest, AHandleClosesEvenOnABenchGoneBad) {
    Attach();
    FT_HANDLE handle = Open(0);
    // Spoils the device list under an open handle. Calls that need the device fail, but closing
    // must not depend on the list, or the handle could never be given back.
    std::ofstream(bench->Folder() + "/devices", std::ios::trunc) << "garbage\n";
    DWORD size = 0;
    ::testing::internal::CaptureStderr();
    // The library writes its complaint about the list to stderr, which is captured here to keep it
    // out of the test output.
    EXPECT_EQ(D2xx().FT_EE_UASize(handle, &size), FT_IO_ERROR);
    EXPECT_EQ(D2xx().FT_Close(handle), FT_OK);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(bench->OpenHandleCount(), 0u);
}

// One way to spoil a bench: the file of the bench folder to replace and its new contents. The
// contents are a std::string because one case holds 100 zero bytes, which a C string would end at
// the first.
struct MalformedCase {
    const char* what;
    const char* file;
    std::string contents;
};

// BenchTest already derives from the test base class, so the parameter comes through
// WithParamInterface; TestWithParam would bring in that base a second time.
class MalformedBenchTest : public BenchTest, public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedBenchTest, ShowsNoDeviceAndOneLineOnStderr) {
    // Two devices, so that the cases which spoil only device 1 also show that one bad file hides
    // the whole bench and not just its own device.
    Attach();
    Attach();
    // Binary mode keeps the bytes as given on platforms that would translate line ends.
    std::ofstream(bench->Folder() + "/" + GetParam().file, std::ios::binary | std::ios::trunc)
        << GetParam().contents;
    ::testing::internal::CaptureStderr();
    const DWORD count = Count();
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(count, 0u);
    // A single call must complain exactly once, however many files or devices it looked at.
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_NE(errors.find("ftdi bench: "), std::string::npos) << errors;

    FT_HANDLE handle = nullptr;
    ::testing::internal::CaptureStderr();
    // To the caller a malformed bench looks like an empty one: opening finds no device, and the
    // list call succeeds with a count of 0, replacing the 7.
    EXPECT_EQ(D2xx().FT_Open(0, &handle), FT_DEVICE_NOT_FOUND);
    DWORD nodes = 7;
    EXPECT_EQ(D2xx().FT_CreateDeviceInfoList(&nodes), FT_OK);
    EXPECT_EQ(nodes, 0u);
    ::testing::internal::GetCapturedStderr();
}

// Each text has a single error. In the repeated-id case, for example, the locations differ and
// both ids are below next-device, so only the repetition can be refused. Names come from the index
// because GoogleTest allows no spaces in them.
INSTANTIATE_TEST_SUITE_P(
    Benches, MalformedBenchTest,
    ::testing::Values(
        MalformedCase{"not a device list", "devices", "hello\n"},
        MalformedCase{"empty device list file", "devices", ""},
        MalformedCase{"unknown chip", "devices", "ftdi-bench 1\nnext-device 2\ndevice 1 FT9 0x1 0x0\n"},
        MalformedCase{"bad number", "devices", "ftdi-bench 1\nnext-device 2\ndevice 1 FT232R 1x 0\n"},
        MalformedCase{"repeated id", "devices",
                      "ftdi-bench 1\nnext-device 3\ndevice 1 FT232R 1 0\ndevice 1 FT232R 2 0\n"},
        MalformedCase{"short image", "device-1.eeprom", std::string(100, '\0')},
        MalformedCase{"bad fault line", "faults", "fault 1 FT_Nothing 4 once\n"}),
    [](const ::testing::TestParamInfo<MalformedCase>& info) { return "Case" + std::to_string(info.index); });

}  // namespace
}  // namespace bench_test
