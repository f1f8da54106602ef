// What only the Windows settings files do: a store waits for the readers
// of the file, and the system's reader opens the file at every call.
#include <windows.h>
#undef WriteProfileString  // the system's macro would rename platform::WriteProfileString

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/platform_error.h"
#include "platform/profile.h"
#include "platform/system_error_text.h"
#include "tests/support/temp_dir.h"

namespace platform {
namespace {

using test_support::EntryCount;
using test_support::ReadFile;
using test_support::TempDir;
using test_support::WriteFile;

HANDLE OpenAsReader(const std::string& path) {
    return CreateFileW(std::filesystem::u8path(path).c_str(), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A settings file holding SN=J2000001, which a reader holds open.
struct HeldSettingsFile {
    HeldSettingsFile() {
        WriteFile(ini, "[Serial]\r\nSN=J2000001\r\n");
        reader = OpenAsReader(ini);
    }
    TempDir dir;
    const std::string ini = dir.File("k.ini");
    HANDLE reader = INVALID_HANDLE_VALUE;
};

// Windows does not replace a file that someone holds open: the store waits
// for the reader to close it.
TEST(WriteProfileString, WaitsForAReaderToClose) {
    HeldSettingsFile file;
    ASSERT_NE(file.reader, INVALID_HANDLE_VALUE);
    std::thread closer([reader = file.reader] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        CloseHandle(reader);
    });
    WriteProfileString(file.ini, "Serial", "SN", "J2000002");
    closer.join();
    EXPECT_EQ(ReadFile(file.ini), "[Serial]\r\nSN=J2000002\r\n");
    EXPECT_EQ(EntryCount(file.dir.path()), 1u);
}

TEST(WriteProfileString, AReaderThatStaysMakesTheStoreFailAndChangesNothing) {
    HeldSettingsFile file;
    ASSERT_NE(file.reader, INVALID_HANDLE_VALUE);
    EXPECT_THROW(WriteProfileString(file.ini, "Serial", "SN", "J2000002"), PlatformError);
    CloseHandle(file.reader);
    EXPECT_EQ(ReadFile(file.ini), "[Serial]\r\nSN=J2000001\r\n");
    EXPECT_EQ(EntryCount(file.dir.path()), 1u);
}

// A file another program holds without sharing it cannot be read: the
// reader says so with the system's text.
TEST(ProfileReader, AFileHeldWithoutSharingIsUnreadable) {
    TempDir dir;
    const std::string ini = dir.File("k.ini");
    WriteFile(ini, "[Serial]\r\nPrefix=AB\r\n");
    const HANDLE holder = CreateFileW(std::filesystem::u8path(ini).c_str(), GENERIC_READ, 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    const ProfileReader reader(ini);
    EXPECT_EQ(reader.Result().GetCode(), Status::Code::Failed);
    EXPECT_EQ(reader.Result().SystemText(), SystemErrorText(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(reader.ReadString("Serial", "Prefix", "J2"), "J2");
    CloseHandle(holder);
    EXPECT_EQ(ProfileReader(ini).Result().GetCode(), Status::Code::Ok);
}

TEST(ProfileReader, ReadsThroughTheSystemAtEveryCall) {
    TempDir dir;
    const std::string ini = dir.File("k.ini");
    WriteFile(ini, "[Serial]\r\nPrefix=AB\r\n");
    const ProfileReader reader(ini);
    EXPECT_EQ(reader.ReadString("Serial", "Prefix", "J2"), "AB");
    WriteFile(ini, "[Serial]\r\nPrefix=CD\r\n");
    EXPECT_EQ(reader.ReadString("Serial", "Prefix", "J2"), "CD");
}

// A symbolic link whose target is gone: the file is out of reach, not new.
// Windows gives the link's own attributes; Wine follows the link to nothing
// and cannot tell it from a missing file, so the case runs on Windows only.
TEST(ProfileReader, ADanglingSymbolicLinkIsUnreadable) {
    if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr)
        GTEST_SKIP() << "Wine shows a dangling link as a missing file";
    TempDir dir;
    const std::string link = dir.File("dangling.ini");
    if (!CreateSymbolicLinkW(std::filesystem::u8path(link).c_str(), L"gone.ini", 0))
        GTEST_SKIP() << "this system makes no symbolic links here: " << GetLastError();
    const ProfileReader reader(link);
    EXPECT_EQ(reader.Result().GetCode(), Status::Code::Failed);
    EXPECT_NE(reader.Result().SystemText(), "");
    EXPECT_EQ(ProfileReader(dir.File("missing.ini")).Result().GetCode(), Status::Code::NotFound);
}

}  // namespace
}  // namespace platform
