// What only the POSIX settings lock does: the lock on the settings file
// itself where the folder takes no new files, kept through in-place stores;
// a lock file that every writer of the settings may open; anything but a
// regular file at the lock's path. The cases that act as other users need
// root.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/profile.h"
#include "platform/settings_lock.h"
#include "platform/system_error_text.h"
#include "tests/platform/line_users_posix.h"
#include "tests/support/other_process.h"
#include "tests/support/temp_dir.h"

namespace platform {
namespace {

using std::chrono::milliseconds;
using test_support::TempDir;
using test_support::WriteFile;

constexpr uid_t kSecondOperator = 1235;

// Runs `body` in a child process as the user `user` with the supplementary
// groups `groups`; gives its exit code, or -1 when it did not exit.
int RunAs(uid_t user, const std::vector<gid_t>& groups, const std::function<int()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        if (setgroups(groups.size(), groups.data()) != 0 || setgid(user) != 0 || setuid(user) != 0) _exit(99);
        _exit(body());
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// 1 when the lock of `ini` is had at once, else 0.
int TryLock(const std::string& ini) {
    return SettingsLock(ini, milliseconds(0)).Result().Ok() ? 1 : 0;
}

ino_t InodeOf(const std::string& path) {
    struct stat status {};
    stat(path.c_str(), &status);
    return status.st_ino;
}

// The folder takes no new files: the lock lives on the settings file, and
// the in-place stores, which open and close that file, do not drop it.
TEST(SettingsLock, LivesOnTheSettingsFileWhereTheFolderTakesNoNewFiles) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    TempDir dir;
    chmod(dir.path().c_str(), 0755);
    const std::string folder = dir.File("line");
    mkdir(folder.c_str(), 0755);
    const std::string ini = folder + "/kalvane.ini";
    WriteFile(ini, "[Serial]\r\nSN=J2000001\r\n");
    chmod(ini.c_str(), 0666);
    chmod(folder.c_str(), 0555);
    const ino_t inode = InodeOf(ini);

    int holding[2];
    int release[2];
    ASSERT_EQ(pipe(holding), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        close(release[1]);
        _exit(RunAs(kOperator, {}, [&] {
            const SettingsLock lock(ini, milliseconds(0));
            if (!lock.Result().Ok()) return 1;
            WriteProfileString(ini, "Serial", "SN", "J2000002");
            if (ProfileReader(ini).ReadString("Serial", "SN", "") != "J2000002") return 2;
            WriteProfileString(ini, "Serial", "SN", "J2000003");
            (void)!write(holding[1], "x", 1);
            char byte = 0;
            (void)!read(release[0], &byte, 1);  // until the test lets it go
            return 0;
        }));
    }
    close(holding[1]);
    close(release[0]);
    char byte = 0;
    ASSERT_EQ(read(holding[0], &byte, 1), 1) << "the holder did not get the lock";

    EXPECT_EQ(RunAs(kOperator, {}, [&] { return TryLock(ini); }), 0) << "the stores dropped the lock";
    EXPECT_EQ(ProfileReader(ini).ReadString("Serial", "SN", ""), "J2000003");
    EXPECT_EQ(InodeOf(ini), inode);
    EXPECT_FALSE(test_support::Exists(ini + ".lock"));

    close(release[1]);
    int status = 0;
    ASSERT_EQ(waitpid(holder, &status, 0), holder);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "holder ended with " << status;
    EXPECT_EQ(RunAs(kOperator, {}, [&] { return TryLock(ini); }), 1);
    close(holding[0]);
    chmod(folder.c_str(), 0755);
}

// The first operator makes the lock file; the second, of the same line
// group, may open it because it took the settings file's group and mode.
TEST(SettingsLock, ALockFileTakesTheSettingsFilesGroupAndMode) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    TempDir dir;
    chmod(dir.path().c_str(), 0777);
    const std::string ini = dir.File("kalvane.ini");
    ASSERT_TRUE(WriteLineFile(ini, "[Serial]\r\nSN=J2000001\r\n", 0660));

    EXPECT_EQ(RunAs(kOperator, {kLineGroup}, [&] { return TryLock(ini); }), 1);
    struct stat lockFile {};
    ASSERT_EQ(stat((ini + ".lock").c_str(), &lockFile), 0);
    EXPECT_EQ(lockFile.st_gid, kLineGroup);
    EXPECT_EQ(lockFile.st_mode & 07777, 0660u);
    EXPECT_EQ(RunAs(kSecondOperator, {kLineGroup}, [&] { return TryLock(ini); }), 1);
}

TEST(SettingsLock, AnythingButARegularFileAtTheLockPathIsRefusedWithoutBlocking) {
    TempDir dir;
    const std::string ini = dir.File("kalvane.ini");
    ASSERT_EQ(mkfifo((ini + ".lock").c_str(), 0666), 0);
    const SettingsLock fifo(ini, milliseconds(0));
    EXPECT_FALSE(fifo.Result().Ok());
    EXPECT_FALSE(fifo.Result().IsBusy());
    EXPECT_EQ(fifo.Result().SystemText(), SystemErrorText(EINVAL));

    const std::string other = dir.File("other.ini");
    mkdir((other + ".lock").c_str(), 0755);
    const SettingsLock folder(other, milliseconds(0));
    EXPECT_FALSE(folder.Result().Ok());
    EXPECT_FALSE(folder.Result().IsBusy());
    EXPECT_EQ(folder.Result().SystemText(), SystemErrorText(EISDIR));
}

// A clean-up job removes the held lock file. The holder learns it from
// StillNamed; a front that opened the old file and waited for it does not
// hold "the" lock when the old holder lets go, but waits for the new file's
// holder.
TEST(SettingsLock, ALockFileRemovedWhileHeldIsNoLongerTheLock) {
    TempDir dir;
    const std::string ini = dir.File("kalvane.ini");
    auto first = std::make_unique<SettingsLock>(ini);
    ASSERT_TRUE(first->Result().Ok());
    test_support::OtherProcess waiter(KALVANE_SETTINGS_LOCK_HOLDER_PATH, {ini, "10000"});
    ASSERT_TRUE(waiter.Started());
    ASSERT_EQ(waiter.ReadLine(), "trying");
    std::this_thread::sleep_for(milliseconds(200));  // it has opened the old file and waits

    ASSERT_EQ(unlink((ini + ".lock").c_str()), 0);
    EXPECT_FALSE(first->StillNamed());
    auto second = std::make_unique<SettingsLock>(ini, milliseconds(0));
    ASSERT_TRUE(second->Result().Ok()) << second->Result().SystemText();
    EXPECT_TRUE(second->StillNamed());

    first.reset();
    EXPECT_TRUE(waiter.Silent(milliseconds(300))) << "the waiter took the removed file's lock";
    second.reset();
    EXPECT_EQ(waiter.ReadLine(), "held");
    waiter.Kill();
}

TEST(SettingsLock, ALockFileReplacedWhileHeldIsNoLongerTheLock) {
    TempDir dir;
    const std::string ini = dir.File("kalvane.ini");
    const SettingsLock lock(ini);
    ASSERT_TRUE(lock.Result().Ok());
    WriteFile(ini + ".new", "");
    ASSERT_EQ(rename((ini + ".new").c_str(), (ini + ".lock").c_str()), 0);
    EXPECT_FALSE(lock.StillNamed());
}

}  // namespace
}  // namespace platform
