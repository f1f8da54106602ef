// What only the POSIX settings files do: the reader's snapshot and its
// failures, files marked as UTF-8, permission bits and symbolic links.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "platform/platform_error.h"
#include "platform/profile.h"
#include "platform/system_error_text.h"
#include "tests/support/full_disk_posix.h"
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

TEST(ProfileReader, SaysWhyItCouldNotRead) {
    TempDir dir;
    const std::string fifo = dir.File("fifo.ini");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);  // no writer: an open that blocks would hang here
    const std::string file = dir.File("file.ini");
    WriteFile(file, "[Serial]\r\n");
    // A share not mounted, a file moved away: the file is not new.
    ASSERT_EQ(symlink("gone.ini", dir.File("dangling.ini").c_str()), 0);
    ASSERT_EQ(symlink("dangling.ini", dir.File("dangling-twice.ini").c_str()), 0);
    ASSERT_EQ(symlink("/nonexistent-share/k.ini", dir.File("dangling-folder.ini").c_str()), 0);
    const struct {
        std::string path;
        Status::Code source;
        std::string systemText;
    } cases[] = {
        {dir.path(), Status::Code::Failed, SystemErrorText(EISDIR)},
        {fifo, Status::Code::Failed, SystemErrorText(EINVAL)},
        {file + "/k.ini", Status::Code::NotFound, SystemErrorText(ENOTDIR)},
        {dir.File("dangling.ini"), Status::Code::Failed, SystemErrorText(ENOENT)},
        {dir.File("dangling-twice.ini"), Status::Code::Failed, SystemErrorText(ENOENT)},
        {dir.File("dangling-folder.ini"), Status::Code::Failed, SystemErrorText(ENOENT)},
        {dir.File("missing.ini"), Status::Code::NotFound, SystemErrorText(ENOENT)},
    };
    for (const auto& c : cases) {
        const ProfileReader reader(c.path);
        EXPECT_EQ(reader.Result().GetCode(), c.source) << c.path;
        EXPECT_EQ(reader.Result().SystemText(), c.systemText) << c.path;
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

TEST(WriteProfileString, KeepsThePermissionBits) {
    TempDir dir;
    const std::string ini = dir.File("k.ini");
    WriteFile(ini, "[Serial]\r\nSN=J2000001\r\n");
    chmod(ini.c_str(), 0640);
    WriteProfileString(ini, "Serial", "SN", "J2000002");
    EXPECT_EQ(ReadFile(ini), "[Serial]\r\nSN=J2000002\r\n");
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

// The first in-place store pads SN's field and so grows the file. Where
// the file may not grow (a full disk, the file-size limit) it must fail with
// every byte as it was: the log's name on the last line once lost its end.
// The file system has room for no new file, so the store goes in place; the
// file stops a few bytes short of a block, so the padding needs a new one.
TEST(WriteProfileString, AnInPlaceStoreThatCannotGrowTheFileLeavesItAsItWas) {
    const struct {
        const char* name;
        void (*takeTheRoom)(const std::string& folder);
    } cases[] = {
        {"full disk", [](const std::string& folder) { test_support::FillFileSystem(folder); }},
        {"file-size limit",
         [](const std::string& folder) {
             WriteFile(folder + "/last-free-file", "");
             signal(SIGXFSZ, SIG_IGN);
             const rlimit limit{4094, RLIM_INFINITY};
             setrlimit(RLIMIT_FSIZE, &limit);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int result =
            test_support::RunOnSmallFileSystem(std::size_t{64} * 1024, 3, [&](const std::string& folder) {
                const std::string ini = folder + "/kalvane.ini";
                const std::string last = "\r\nLogFile=/var/log/kalvane/production.log\r\n";
                std::string text = "[Serial]\r\nSN=J2000001\r\n[Log]\r\n; ";
                text.append(4092 - text.size() - last.size(), '-').append(last);
                WriteFile(ini, text);
                c.takeTheRoom(folder);
                try {
                    WriteProfileString(ini, "Serial", "SN", "J2000002");
                    std::fprintf(stderr, "stored although the file could not grow\n");
                    return 1;
                } catch (const PlatformError&) {
                }
                if (ReadFile(ini) != text) {
                    std::fprintf(stderr, "the file changed; it ends in: %s\n",
                                 ReadFile(ini).substr(4000).c_str());
                    return 2;
                }
                return 0;
            });
        if (result == test_support::kNoSmallFileSystem)
            GTEST_SKIP() << "no file system of the test's own here";
        EXPECT_EQ(result, 0);
    }
}

}  // namespace
}  // namespace platform
