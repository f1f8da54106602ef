// The settings lock as both platforms keep it: fronts in one process and in
// others exclude each other, a killed holder lets go, and the settings
// store does not drop it. What only POSIX does (the lock on the settings
// file itself in a folder that takes no new files) is in
// settings_lock_posix_test.cpp.
#include "platform/settings_lock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "platform/profile.h"
#include "platform/system_error_text.h"
#include "tests/support/other_process.h"
#include "tests/support/system_codes.h"
#include "tests/support/temp_dir.h"

namespace platform {
namespace {

using std::chrono::milliseconds;
using test_support::OtherProcess;
using test_support::TempDir;

// Another front on `settingsPath` in its own process, waiting up to `wait`
// for the lock; its first line says that it is about to ask.
class OtherFront {
public:
    OtherFront(const std::string& settingsPath, milliseconds wait)
        : process_(KALVANE_SETTINGS_LOCK_HOLDER_PATH, {settingsPath, std::to_string(wait.count())}) {
        started_ = process_.Started() && process_.ReadLine() == "trying";
    }
    bool Started() const { return started_; }
    // "held", or "refused " and the system's text.
    std::string Answer() { return process_.ReadLine(); }
    void Kill() { process_.Kill(); }

private:
    OtherProcess process_;
    bool started_ = false;
};

std::string Refused(int errorCode) {
    return "refused " + SystemErrorText(errorCode);
}

TEST(SettingsLock, TwoHoldersInOneProcessExcludeEachOther) {
    TempDir dir;
    const std::string ini = dir.File("kalvane.ini");
    auto first = std::make_unique<SettingsLock>(ini);
    ASSERT_TRUE(first->Result().Ok()) << first->Result().SystemText();
    EXPECT_FALSE(first->Result().IsBusy());
    EXPECT_TRUE(first->StillNamed());
    EXPECT_EQ(first->Result().SystemText(), "");
    EXPECT_TRUE(test_support::Exists(ini + ".lock"));

    const SettingsLock second(ini, milliseconds(100));
    EXPECT_FALSE(second.Result().Ok());
    EXPECT_TRUE(second.Result().IsBusy());
    EXPECT_EQ(second.Result().SystemText(), SystemErrorText(test_support::kLockedByAnotherError));
    EXPECT_FALSE(second.StillNamed());

    first.reset();
    EXPECT_TRUE(SettingsLock(ini, milliseconds(0)).Result().Ok());
}

TEST(SettingsLock, AnotherProcessWaitsForTheHolderToLetGo) {
    TempDir dir;
    const std::string ini = dir.File("kalvane.ini");
    auto holder = std::make_unique<SettingsLock>(ini);
    ASSERT_TRUE(holder->Result().Ok());
    OtherFront other(ini, milliseconds(10000));
    ASSERT_TRUE(other.Started());
    std::this_thread::sleep_for(milliseconds(200));  // it is waiting now
    holder.reset();
    EXPECT_EQ(other.Answer(), "held");
    EXPECT_FALSE(SettingsLock(ini, milliseconds(0)).Result().Ok());
}

TEST(SettingsLock, AKilledHolderLetsGo) {
    TempDir dir;
    const std::string ini = dir.File("kalvane.ini");
    OtherFront other(ini, milliseconds(0));
    ASSERT_TRUE(other.Started());
    ASSERT_EQ(other.Answer(), "held");
    const SettingsLock refused(ini, milliseconds(100));
    EXPECT_FALSE(refused.Result().Ok());
    EXPECT_EQ(refused.Result().SystemText(), SystemErrorText(test_support::kLockedByAnotherError));

    other.Kill();
    const SettingsLock taken(ini);
    EXPECT_TRUE(taken.Result().Ok()) << taken.Result().SystemText();
}

TEST(SettingsLock, AFolderThatCannotBeReachedRefusesWithTheSystemText) {
    TempDir dir;
    const SettingsLock lock(dir.File("no-such-folder/kalvane.ini"), milliseconds(0));
    EXPECT_FALSE(lock.Result().Ok());
    EXPECT_FALSE(lock.Result().IsBusy());
    EXPECT_EQ(lock.Result().SystemText(), SystemErrorText(test_support::kNoSuchFolderError));
    EXPECT_FALSE(test_support::Exists(dir.File("no-such-folder")));
}

// A store replaces the settings file and opens and closes it: the lock
// stays with its holder all the same, as another process finds.
TEST(SettingsLock, StoresWhileHeldKeepTheLock) {
    TempDir dir;
    const std::string ini = dir.File("kalvane.ini");
    test_support::WriteFile(ini, "[Serial]\r\nSN=J2000001\r\n");
    const SettingsLock lock(ini);
    ASSERT_TRUE(lock.Result().Ok());
    WriteProfileString(ini, "Serial", "SN", "J2000002");
    EXPECT_EQ(ProfileReader(ini).ReadString("Serial", "SN", ""), "J2000002");
    WriteProfileString(ini, "Serial", "SN", "J2000003");

    OtherFront other(ini, milliseconds(0));
    ASSERT_TRUE(other.Started());
    EXPECT_EQ(other.Answer(), Refused(test_support::kLockedByAnotherError));
}

}  // namespace
}  // namespace platform
