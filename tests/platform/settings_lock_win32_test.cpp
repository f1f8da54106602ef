// What only the Windows settings lock does: a held lock file cannot be
// removed, and a lock file pending deletion is waited for, not taken for a
// folder without new files (which would put the lock on the settings file
// while another front locks the new lock file).
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/settings_lock.h"
#include "tests/support/temp_dir.h"

namespace platform {
namespace {

using std::chrono::milliseconds;
using test_support::TempDir;

std::wstring Wide(const std::string& path) {
    return std::filesystem::u8path(path).wstring();
}

TEST(SettingsLock, AHeldLockFileCannotBeRemoved) {
    TempDir dir;
    const std::string ini = dir.File("kalvane.ini");
    const SettingsLock lock(ini);
    ASSERT_TRUE(lock.Result().Ok()) << lock.Result().SystemText();
    EXPECT_FALSE(DeleteFileW(Wide(ini + ".lock").c_str()));
    EXPECT_TRUE(lock.StillNamed());
}

// A clean-up job's deletion of the lock file while a scanner has it open:
// the file is pending deletion and refuses every open as access denied
// until the scanner closes it.
TEST(SettingsLock, ALockFilePendingDeletionIsWaitedFor) {
    TempDir dir;
    const std::string ini = dir.File("kalvane.ini");
    test_support::WriteFile(ini, "[Serial]\r\nSN=J2000001\r\n");
    test_support::WriteFile(ini + ".lock", "");
    const HANDLE scanner = CreateFileW(Wide(ini + ".lock").c_str(), GENERIC_READ | DELETE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(scanner, INVALID_HANDLE_VALUE);
    FILE_DISPOSITION_INFO disposition{TRUE};
    ASSERT_TRUE(SetFileInformationByHandle(scanner, FileDispositionInfo, &disposition, sizeof disposition));
    std::thread closer([scanner] {
        std::this_thread::sleep_for(milliseconds(300));
        CloseHandle(scanner);
    });

    const SettingsLock lock(ini, milliseconds(3000));
    closer.join();
    ASSERT_TRUE(lock.Result().Ok()) << lock.Result().SystemText();
    EXPECT_TRUE(test_support::Exists(ini + ".lock"));
    EXPECT_TRUE(lock.StillNamed());
    // The lock is on the new lock file, where every other front looks.
    const SettingsLock other(ini, milliseconds(0));
    EXPECT_TRUE(other.Result().IsBusy());
}

}  // namespace
}  // namespace platform
