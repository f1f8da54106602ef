// The settings-file contract that both platforms keep; each platform's own
// rules are in profile_file_posix_test.cpp and profile_file_win32_test.cpp.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/platform_error.h"
#include "platform/profile.h"
#include "tests/support/file_writers.h"
#include "tests/support/temp_dir.h"

namespace platform {
namespace {

using test_support::EntryCount;
using test_support::Exists;
using test_support::ReadFile;
using test_support::TempDir;
using test_support::WriteFile;

// Missing and unreadable both give every key its default; Result() tells
// them apart.
TEST(ProfileReader, TellsAMissingFileFromOneItCannotRead) {
    TempDir dir;
    const std::string readable = dir.File("k.ini");
    WriteFile(readable, "[Serial]\r\nPrefix=AB\r\n");
    const struct {
        std::string path;
        Status::Code source;
    } cases[] = {
        {readable, Status::Code::Ok},
        {dir.File("missing.ini"), Status::Code::NotFound},
        {dir.File("no-such-folder/k.ini"), Status::Code::NotFound},
        {std::string(), Status::Code::NotFound},
        {dir.path(), Status::Code::Failed},  // a folder
    };
    for (const auto& c : cases) {
        const ProfileReader reader(c.path);
        EXPECT_EQ(reader.Result().GetCode(), c.source) << c.path;
        EXPECT_EQ(reader.Result().SystemText().empty(), c.source == Status::Code::Ok) << c.path;
        EXPECT_EQ(reader.ReadString("Serial", "Prefix", "J2"), c.source == Status::Code::Ok ? "AB" : "J2")
            << c.path;
    }
}

TEST(WriteProfileString, CreatesAMissingFileWithCrLfAndReplacesItWithoutATemporaryFile) {
    TempDir dir;
    const std::string ini = dir.File("k.ini");
    WriteProfileString(ini, "Serial", "SN", "J2000001");
    EXPECT_EQ(ReadFile(ini), "[Serial]\r\nSN=J2000001\r\n");
    EXPECT_EQ(EntryCount(dir.path()), 1u);
    WriteProfileString(ini, "Serial", "SN", "J2000002");
    EXPECT_EQ(ReadFile(ini), "[Serial]\r\nSN=J2000002\r\n");
    EXPECT_EQ(EntryCount(dir.path()), 1u);
}

TEST(WriteProfileString, KeepsOtherBytes) {
    TempDir dir;
    const std::string ini = dir.File("k.ini");
    WriteFile(ini, "; line\n[Serial]\nSN=J2000001\n[USB]\nVID=$0403\n");
    WriteProfileString(ini, "Serial", "SN", "J2000002");
    EXPECT_EQ(ReadFile(ini), "; line\n[Serial]\nSN=J2000002\n[USB]\nVID=$0403\n");
    EXPECT_EQ(EntryCount(dir.path()), 1u);
}

TEST(WriteProfileString, RemovesTemporaryFilesOfWritersThatDied) {
    TempDir dir;
    const std::string ended = test_support::EndedProcessId();
    const std::string abandoned = dir.File(".k.ini." + ended + ".0.tmp");
    const std::string ofALiveWriter = dir.File(".k.ini." + test_support::RunningProcessId() + ".7.tmp");
    const std::string ofAnotherFile = dir.File(".other.ini." + ended + ".0.tmp");
    for (const std::string& path : {abandoned, ofALiveWriter, ofAnotherFile}) WriteFile(path, "[Serial]\r\n");

    WriteProfileString(dir.File("k.ini"), "Serial", "SN", "1");

    EXPECT_FALSE(Exists(abandoned));
    EXPECT_TRUE(Exists(ofALiveWriter));
    EXPECT_TRUE(Exists(ofAnotherFile));
}

// A read-only file (no write permission bit, for root too; the read-only
// attribute on Windows), a missing folder, no path and a folder.
TEST(WriteProfileString, FailuresRaiseTheWriteErrorAndChangeNothing) {
    TempDir dir;
    const std::string readOnly = dir.File("read-only.ini");
    WriteFile(readOnly, "[Serial]\r\nSN=1\r\n");
    test_support::MakeReadOnly(readOnly);
    const std::filesystem::perms readOnlyPermissions = test_support::PermissionsOf(readOnly);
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
    EXPECT_EQ(test_support::PermissionsOf(readOnly), readOnlyPermissions);
}

}  // namespace
}  // namespace platform
