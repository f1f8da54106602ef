#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/platform_error.h"
#include "platform/profile.h"
#include "tests/support/temp_dir.h"

namespace platform {
namespace {

using test_support::EntryCount;
using test_support::ModeOf;
using test_support::ReadFile;
using test_support::TempDir;
using test_support::WriteFile;

TEST(ProfileReader, ReadsTheFileOnceWhenMade) {
    TempDir dir;
    const std::string ini = dir.File("k.ini");
    WriteFile(ini, "[Serial]\r\nPrefix=AB\r\n");
    const ProfileReader reader(ini);
    WriteFile(ini, "[Serial]\r\nPrefix=CD\r\n");
    EXPECT_EQ(reader.ReadString("Serial", "Prefix", "J2"), "AB");
    EXPECT_EQ(ProfileReader(ini).ReadString("Serial", "Prefix", "J2"), "CD");
}

TEST(ProfileReader, MissingOrUnreadableFileGivesDefaults) {
    TempDir dir;
    for (const std::string& path : {dir.File("missing.ini"), dir.path(), std::string()}) {
        EXPECT_EQ(ProfileReader(path).ReadString("Serial", "Prefix", "J2"), "J2") << path;
    }
}

TEST(ProfileFile, MarkedAsUtf8IsReadAndWrittenInUtf8) {
    // As the platform's profile functions have it: the texts of a file that
    // begins with a UTF-8 byte-order mark are UTF-8; the program's are code
    // page 1250. The mark and every other byte stay.
    TempDir dir;
    const std::string ini = dir.File("k.ini");
    WriteFile(ini, "\xEF\xBB\xBF[Serial]\r\nSN=1\r\n[USB]\r\nDescription=M\xC4\x9B\xC5\x99i\xC4\x8D\r\n");
    EXPECT_EQ(ProfileReader(ini).ReadString("USB", "Description", ""), "M\xEC\xF8i\xE8");
    WriteProfileString(ini, "Serial", "SN",
                       "\x8A"
                       "2");
    EXPECT_EQ(ReadFile(ini),
              "\xEF\xBB\xBF[Serial]\r\nSN=\xC5\xA0"
              "2\r\n[USB]\r\nDescription=M\xC4\x9B\xC5\x99i\xC4\x8D\r\n");
    EXPECT_EQ(ProfileReader(ini).ReadString("Serial", "SN", ""),
              "\x8A"
              "2");
    // Without the mark the bytes are the code page's own.
    WriteFile(ini, "[USB]\r\nDescription=M\xC4\x9B\r\n");
    EXPECT_EQ(ProfileReader(ini).ReadString("USB", "Description", ""), "M\xC4\x9B");
    WriteProfileString(ini, "USB", "Description", "\x8A");
    EXPECT_EQ(ReadFile(ini), "[USB]\r\nDescription=\x8A\r\n");
}

TEST(WriteProfileString, CreatesAMissingFileWithCrLf) {
    TempDir dir;
    const std::string ini = dir.File("k.ini");
    WriteProfileString(ini, "Serial", "SN", "J2000001");
    EXPECT_EQ(ReadFile(ini), "[Serial]\r\nSN=J2000001\r\n");
    EXPECT_EQ(EntryCount(dir.path()), 1u);
}

TEST(WriteProfileString, KeepsOtherBytesAndPermissionBits) {
    TempDir dir;
    const std::string ini = dir.File("k.ini");
    WriteFile(ini, "; line\n[Serial]\nSN=J2000001\n[USB]\nVID=$0403\n");
    chmod(ini.c_str(), 0640);
    WriteProfileString(ini, "Serial", "SN", "J2000002");
    EXPECT_EQ(ReadFile(ini), "; line\n[Serial]\nSN=J2000002\n[USB]\nVID=$0403\n");
    EXPECT_EQ(ModeOf(ini), 0640u);
    EXPECT_EQ(EntryCount(dir.path()), 1u);
}

TEST(WriteProfileString, WritesThroughSymbolicLinksToTheirTarget) {
    TempDir dir;
    mkdir(dir.File("real").c_str(), 0755);
    const std::string target = dir.File("real/k.ini");
    WriteFile(target, "[Serial]\r\nSN=1\r\n");
    // A relative link to a relative link: each is resolved from its own folder.
    ASSERT_EQ(symlink("real/k.ini", dir.File("first.ini").c_str()), 0);
    ASSERT_EQ(symlink("first.ini", dir.File("second.ini").c_str()), 0);

    WriteProfileString(dir.File("second.ini"), "Serial", "SN", "2");

    EXPECT_EQ(ReadFile(target), "[Serial]\r\nSN=2\r\n");
    char link[256] = {};
    ASSERT_GT(readlink(dir.File("second.ini").c_str(), link, sizeof link - 1), 0);
    EXPECT_STREQ(link, "first.ini");
    EXPECT_EQ(EntryCount(dir.File("real")), 1u);
}

TEST(WriteProfileString, RemovesTemporaryFilesOfWritersThatDied) {
    TempDir dir;
    const pid_t child = fork();
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    waitpid(child, nullptr, 0);  // a process id that no longer runs
    const std::string abandoned = dir.File(".k.ini." + std::to_string(child) + ".0.tmp");
    const std::string ofALiveWriter = dir.File(".k.ini.1.0.tmp");
    const std::string ofAnotherFile = dir.File(".other.ini." + std::to_string(child) + ".0.tmp");
    for (const std::string& path : {abandoned, ofALiveWriter, ofAnotherFile}) WriteFile(path, "[Serial]\r\n");

    WriteProfileString(dir.File("k.ini"), "Serial", "SN", "1");

    EXPECT_FALSE(test_support::Exists(abandoned));
    EXPECT_TRUE(test_support::Exists(ofALiveWriter));
    EXPECT_TRUE(test_support::Exists(ofAnotherFile));
}

TEST(WriteProfileString, FailuresRaiseTheWriteErrorAndChangeNothing) {
    TempDir dir;
    const std::string readOnly = dir.File("read-only.ini");
    WriteFile(readOnly, "[Serial]\r\nSN=1\r\n");
    chmod(readOnly.c_str(), 0444);  // read-only for root too
    mkdir(dir.File("folder.ini").c_str(), 0755);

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
    EXPECT_EQ(ModeOf(readOnly), 0444u);
}

}  // namespace
}  // namespace platform
