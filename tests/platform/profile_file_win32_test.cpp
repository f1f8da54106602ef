#include <windows.h>
#undef WriteProfileString  // the system's macro would rename platform::WriteProfileString

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/platform_error.h"
#include "platform/profile.h"
#include "tests/support/temp_dir.h"

namespace platform {
namespace {

using test_support::EntryCount;
using test_support::Exists;
using test_support::ReadFile;
using test_support::TempDir;
using test_support::WriteFile;

std::wstring Wide(const std::string& path) {
    return std::filesystem::u8path(path).wstring();
}

TEST(WriteProfileString, ReplacesTheFileAndLeavesNoTemporaryFile) {
    TempDir dir;
    const std::string ini = dir.File("k.ini");
    WriteProfileString(ini, "Serial", "SN", "J2000001");
    EXPECT_EQ(ReadFile(ini), "[Serial]\r\nSN=J2000001\r\n");
    WriteProfileString(ini, "Serial", "SN", "J2000002");
    EXPECT_EQ(ReadFile(ini), "[Serial]\r\nSN=J2000002\r\n");
    EXPECT_EQ(EntryCount(dir.path()), 1u);
}

HANDLE OpenAsReader(const std::string& path) {
    return CreateFileW(Wide(path).c_str(), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Windows does not replace a file that someone holds open: the store waits
// for the reader to close it.
TEST(WriteProfileString, WaitsForAReaderToClose) {
    TempDir dir;
    const std::string ini = dir.File("k.ini");
    WriteFile(ini, "[Serial]\r\nSN=J2000001\r\n");
    const HANDLE reader = OpenAsReader(ini);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    std::thread closer([reader] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        CloseHandle(reader);
    });
    WriteProfileString(ini, "Serial", "SN", "J2000002");
    closer.join();
    EXPECT_EQ(ReadFile(ini), "[Serial]\r\nSN=J2000002\r\n");
    EXPECT_EQ(EntryCount(dir.path()), 1u);
}

TEST(WriteProfileString, AReaderThatStaysMakesTheStoreFailAndChangesNothing) {
    TempDir dir;
    const std::string ini = dir.File("k.ini");
    WriteFile(ini, "[Serial]\r\nSN=J2000001\r\n");
    const HANDLE reader = OpenAsReader(ini);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_THROW(WriteProfileString(ini, "Serial", "SN", "J2000002"), PlatformError);
    CloseHandle(reader);
    EXPECT_EQ(ReadFile(ini), "[Serial]\r\nSN=J2000001\r\n");
    EXPECT_EQ(EntryCount(dir.path()), 1u);
}

TEST(WriteProfileString, TheReadOnlyAttributeRefusesTheWriteAndChangesNothing) {
    TempDir dir;
    const std::string readOnly = dir.File("read-only.ini");
    WriteFile(readOnly, "[Serial]\r\nSN=1\r\n");
    ASSERT_TRUE(SetFileAttributesW(Wide(readOnly).c_str(), FILE_ATTRIBUTE_READONLY));
    std::filesystem::create_directory(dir.File("folder.ini"));

    for (const std::string& path :
         {readOnly, dir.File("no-such-folder/k.ini"), std::string(), dir.File("folder.ini")}) {
        const std::size_t entriesBefore = EntryCount(dir.path());
        try {
            WriteProfileString(path, "Serial", "SN", "2");
            ADD_FAILURE() << "no error for " << path;
        } catch (const PlatformError& error) {
            EXPECT_EQ(std::string(error.what()), "Unable to write to " + path);
        }
        EXPECT_EQ(EntryCount(dir.path()), entriesBefore) << path;
    }
    EXPECT_EQ(ReadFile(readOnly), "[Serial]\r\nSN=1\r\n");
    EXPECT_NE(GetFileAttributesW(Wide(readOnly).c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    SetFileAttributesW(Wide(readOnly).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(WriteProfileString, RemovesTemporaryFilesOfWritersThatDied) {
    TempDir dir;
    // Process ids are multiples of 4 and far below this one.
    const std::string noProcess = "1073741820";
    const std::string abandoned = dir.File(".k.ini." + noProcess + ".0.tmp");
    const std::string ofALiveWriter = dir.File(".k.ini." + std::to_string(GetCurrentProcessId()) + ".7.tmp");
    const std::string ofAnotherFile = dir.File(".other.ini." + noProcess + ".0.tmp");
    for (const std::string& path : {abandoned, ofALiveWriter, ofAnotherFile}) WriteFile(path, "[Serial]\r\n");

    WriteProfileString(dir.File("k.ini"), "Serial", "SN", "1");

    EXPECT_FALSE(Exists(abandoned));
    EXPECT_TRUE(Exists(ofALiveWriter));
    EXPECT_TRUE(Exists(ofAnotherFile));
}

TEST(ProfileReader, ReadsThroughTheSystemAtEveryCall) {
    TempDir dir;
    const std::string ini = dir.File("k.ini");
    WriteFile(ini, "[Serial]\r\nPrefix=AB\r\n");
    const ProfileReader reader(ini);
    EXPECT_EQ(reader.ReadString("Serial", "Prefix", "J2"), "AB");
    WriteFile(ini, "[Serial]\r\nPrefix=CD\r\n");
    EXPECT_EQ(reader.ReadString("Serial", "Prefix", "J2"), "CD");
    for (const std::string& path : {dir.File("missing.ini"), dir.path(), std::string()}) {
        EXPECT_EQ(ProfileReader(path).ReadString("Serial", "Prefix", "J2"), "J2") << path;
    }
}

}  // namespace
}  // namespace platform
