// Settings files shared by the operators of a line: a writer that is not
// root keeps the file's group and mode, and a file it may write in a folder
// it may not write is rewritten in place. The cases switch a child process
// to another user, so they need root.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/platform_error.h"
#include "platform/profile.h"
#include "platform/system_error_text.h"
#include "tests/support/temp_dir.h"

namespace platform {
namespace {

using test_support::ReadFile;
using test_support::TempDir;
using test_support::WriteFile;

constexpr uid_t kOwner = 4321;
constexpr gid_t kLineGroup = 5000;
constexpr uid_t kOperator = 1234;

// Stores SN=J2000043 in `path` as the user kOperator with the supplementary
// groups `groups`, in a child process; true when the store succeeded.
bool StoreAsOperator(const std::string& path, const std::vector<gid_t>& groups) {
    const pid_t child = fork();
    if (child == 0) {
        if (setgroups(groups.size(), groups.data()) != 0 || setgid(kOperator) != 0 || setuid(kOperator) != 0)
            _exit(3);
        try {
            WriteProfileString(path, "Serial", "SN", "J2000043");
        } catch (const PlatformError&) {
            _exit(1);
        }
        _exit(0);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct stat StatusOf(const std::string& path) {
    struct stat status {};
    stat(path.c_str(), &status);
    return status;
}

TEST(WriteProfileStringShared, KeepsGroupAndModeAndFallsBackToAnInPlaceRewrite) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    const struct {
        const char* name;
        std::vector<gid_t> groups;
        mode_t fileMode;
        mode_t folderMode;
        bool replaced;  // a new file renamed over the old one; else rewritten in place
    } cases[] = {
        {"member of the group, writable folder", {kLineGroup}, 0664, 0777, true},
        {"not a member, file writable by all", {}, 0666, 0777, false},
        {"member of the group, read-only folder", {kLineGroup}, 0664, 0555, false},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string folder = dir.File("line");
        mkdir(folder.c_str(), 0755);
        const std::string path = folder + "/kalvane.ini";
        WriteFile(path, "[Serial]\r\nPrefix=J2\r\nSN=J2000042\r\n[USB]\r\nDescription=Widget\r\n");
        ASSERT_EQ(chown(path.c_str(), kOwner, kLineGroup), 0);
        ASSERT_EQ(chmod(path.c_str(), c.fileMode), 0);
        ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
        ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
        const ino_t before = StatusOf(path).st_ino;

        ASSERT_TRUE(StoreAsOperator(path, c.groups)) << c.name;
        const struct stat after = StatusOf(path);
        EXPECT_EQ(ReadFile(path), "[Serial]\r\nPrefix=J2\r\nSN=J2000043\r\n[USB]\r\nDescription=Widget\r\n")
            << c.name;
        EXPECT_EQ(after.st_gid, kLineGroup) << c.name;
        EXPECT_EQ(after.st_mode & 07777, c.fileMode) << c.name;
        EXPECT_EQ(after.st_ino != before, c.replaced) << c.name;
        EXPECT_EQ(after.st_uid, c.replaced ? kOperator : kOwner) << c.name;
        EXPECT_EQ(test_support::EntryCount(folder), 1u) << c.name;
        chmod(folder.c_str(), 0755);
    }
}

// A file the operator may not read is unreadable, not missing: the window
// must not take it for a new line's empty settings.
TEST(ProfileReaderShared, AFileTheReaderMayNotReadIsUnreadable) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    TempDir dir;
    chmod(dir.path().c_str(), 0755);
    const std::string path = dir.File("kalvane.ini");
    WriteFile(path, "[Serial]\r\nPrefix=AB\r\n");
    ASSERT_EQ(chown(path.c_str(), kOwner, kLineGroup), 0);
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    const pid_t child = fork();
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(kOperator) != 0 || setuid(kOperator) != 0) _exit(3);
        const ProfileReader reader(path);
        const bool asExpected = reader.Source() == ProfileSource::Unreadable &&
                                reader.SystemText() == SystemErrorText(EACCES) &&
                                reader.ReadString("Serial", "Prefix", "J2") == "J2";
        _exit(asExpected ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A shorter value in place: the file is cut to its new length.
TEST(WriteProfileStringShared, AnInPlaceRewriteCutsTheFileToItsNewLength) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    TempDir dir;
    const std::string folder = dir.File("line");
    mkdir(folder.c_str(), 0755);
    const std::string path = folder + "/kalvane.ini";
    WriteFile(path, "[Serial]\nSN=J21000000000\n");
    chmod(path.c_str(), 0666);
    chmod(dir.path().c_str(), 0755);
    ASSERT_TRUE(StoreAsOperator(path, {}));
    EXPECT_EQ(ReadFile(path), "[Serial]\nSN=J2000043\n");
}

}  // namespace
}  // namespace platform
