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
#include "tests/platform/line_users_posix.h"
#include "tests/support/file_writers.h"
#include "tests/support/temp_dir.h"

namespace platform {
namespace {

using test_support::ReadFile;
using test_support::TempDir;
using test_support::WriteFile;

// Stores SN=`value` in `path` as the user kOperator with the supplementary
// groups `groups`, in a child process; true when the store succeeded.
bool StoreAsOperator(const std::string& path, const std::vector<gid_t>& groups,
                     const std::string& value = "J2000043") {
    const pid_t child = fork();
    if (child == 0) {
        if (setgroups(groups.size(), groups.data()) != 0 || setgid(kOperator) != 0 || setuid(kOperator) != 0)
            _exit(3);
        try {
            WriteProfileString(path, "Serial", "SN", value);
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
        ASSERT_TRUE(WriteLineFile(
            path, "[Serial]\r\nPrefix=J2\r\nSN=J2000042\r\n[USB]\r\nDescription=Widget\r\n", c.fileMode));
        ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
        ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
        const ino_t before = StatusOf(path).st_ino;

        ASSERT_TRUE(StoreAsOperator(path, c.groups)) << c.name;
        const struct stat after = StatusOf(path);
        // In place the value is padded to its field's width.
        const std::string value = c.replaced ? "J2000043" : "J2000043        ";
        EXPECT_EQ(ReadFile(path),
                  "[Serial]\r\nPrefix=J2\r\nSN=" + value + "\r\n[USB]\r\nDescription=Widget\r\n")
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
    ASSERT_TRUE(WriteLineFile(path, "[Serial]\r\nPrefix=AB\r\n", 0600));
    const pid_t child = fork();
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(kOperator) != 0 || setuid(kOperator) != 0) _exit(3);
        const ProfileReader reader(path);
        const bool asExpected = reader.Result().GetCode() == Status::Code::Failed &&
                                reader.Result().SystemText() == SystemErrorText(EACCES) &&
                                reader.ReadString("Serial", "Prefix", "J2") == "J2";
        _exit(asExpected ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// In place, the first store pads the value to its field; the next ones,
// a grown value too, write that field alone; a value that no longer fits is
// padded anew. A temporary file of a writer that died goes too.
TEST(WriteProfileStringShared, InPlaceStoresKeepTheValueInAPaddedField) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    TempDir dir;
    chmod(dir.path().c_str(), 0777);
    const std::string path = dir.File("kalvane.ini");
    // The line group is one the operator cannot keep.
    ASSERT_TRUE(WriteLineFile(path, "[Serial]\nSN=J2000042\nLogFile=production.log\n", 0666));
    const std::string abandoned = dir.File(".kalvane.ini." + test_support::EndedProcessId() + ".0.tmp");
    WriteFile(abandoned, "");
    const struct {
        const char* value;
        const char* field;
    } stores[] = {
        {"J2000043", "J2000043        "},
        {"J21000000", "J21000000       "},
        {"J2000044", "J2000044        "},
        {"J2000000000000000045", "J2000000000000000045"},
    };
    for (const auto& store : stores) {
        ASSERT_TRUE(StoreAsOperator(path, {}, store.value)) << store.value;
        EXPECT_EQ(ReadFile(path), std::string("[Serial]\nSN=") + store.field + "\nLogFile=production.log\n");
        EXPECT_EQ(StatusOf(path).st_uid, kOwner);  // the file itself stayed
    }
    EXPECT_EQ(test_support::EntryCount(dir.path()), 1u);
}

}  // namespace
}  // namespace platform
