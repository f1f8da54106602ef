#include "platform/settings_lock.h"
#include "platform/system_error_text.h"
#include "platform/wide_text_win32.h"

namespace platform {
namespace {

constexpr DWORD kRetryMilliseconds = 10;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE OpenForLock(const std::wstring& path, DWORD disposition) {
    return CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

// Opens the file the lock lives on (see settings_lock.h); INVALID_HANDLE_VALUE
// with the last error set when it cannot be opened.
HANDLE OpenLockTarget(const std::wstring& settingsPath) {
    const std::wstring lockPath = settingsPath + L".lock";
    const HANDLE lockFile = OpenForLock(lockPath, OPEN_ALWAYS);
    if (lockFile != INVALID_HANDLE_VALUE || GetLastError() != ERROR_ACCESS_DENIED) return lockFile;
    if (GetFileAttributesW(lockPath.c_str()) != INVALID_FILE_ATTRIBUTES) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // The folder takes no new files: the settings file itself.
    return OpenForLock(settingsPath, OPEN_EXISTING);
}

// Where the locked byte lies, as LockFileEx and UnlockFileEx take it.
OVERLAPPED LockedByte() {
    OVERLAPPED byte{};
    byte.Offset = static_cast<DWORD>(kSettingsLockOffset & 0xFFFFFFFF);
    byte.OffsetHigh = static_cast<DWORD>(kSettingsLockOffset >> 32);
    return byte;
}

// Takes the lock on `file`, trying again every kRetryMilliseconds while
// another holder has it, for at most `wait`. 0, or the error code of the
// failure (ERROR_LOCK_VIOLATION when it stayed held).
DWORD LockWithin(HANDLE file, std::chrono::milliseconds wait) {
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(wait.count());
    for (;;) {
        OVERLAPPED byte = LockedByte();
        if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &byte)) return 0;
        const DWORD error = GetLastError();
        if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) return error;
        if (GetTickCount64() >= deadline) return ERROR_LOCK_VIOLATION;
        Sleep(kRetryMilliseconds);
    }
}

}  // namespace

SettingsLock::SettingsLock(const std::string& settingsPath, std::chrono::milliseconds wait) {
    if (settingsPath.empty()) {
        systemText_ = SystemErrorText(ERROR_PATH_NOT_FOUND);
        return;
    }
    const HANDLE file = OpenLockTarget(WidePath(settingsPath));
    if (file == INVALID_HANDLE_VALUE) {
        systemText_ = SystemErrorText(static_cast<int>(GetLastError()));
        return;
    }
    DWORD error = GetFileType(file) == FILE_TYPE_DISK ? 0 : ERROR_INVALID_PARAMETER;
    if (error == 0) error = LockWithin(file, wait);
    if (error != 0) {
        CloseHandle(file);
        systemText_ = SystemErrorText(static_cast<int>(error));
        return;
    }
    file_ = reinterpret_cast<std::intptr_t>(file);
}

// Closing the handle would release the lock too, but only "when the system
// has the resources"; the explicit unlock lets the next front in at once.
SettingsLock::~SettingsLock() {
    if (file_ == -1) return;
    const HANDLE file = reinterpret_cast<HANDLE>(file_);
    OVERLAPPED byte = LockedByte();
    UnlockFileEx(file, 0, 1, 0, &byte);
    CloseHandle(file);
}

bool SettingsLock::Held() const {
    return file_ != -1;
}

const std::string& SettingsLock::SystemText() const {
    return systemText_;
}

}  // namespace platform
