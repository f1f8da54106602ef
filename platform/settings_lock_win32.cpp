#include "platform/settings_lock.h"
#include "platform/wide_text_win32.h"

namespace platform {
namespace {

constexpr DWORD kRetryMilliseconds = 10;
// Others may read and write the file, but not delete or rename it while it
// is open: the lock stays the file its path names.
constexpr DWORD kShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;

HANDLE OpenForLock(const std::wstring& path, DWORD disposition) {
    return CreateFileW(path.c_str(), GENERIC_READ, kShareReadWrite, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Whether the folder of `lockPath` lets this writer create a file: a probe
// beside it, removed again when closed.
bool FolderTakesNewFiles(const std::wstring& lockPath) {
    const std::wstring probe = lockPath + L"." + std::to_wstring(GetCurrentProcessId()) + L"." +
                               std::to_wstring(GetTickCount64()) + L".probe";
    const HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError() != ERROR_ACCESS_DENIED;
    CloseHandle(file);
    return true;
}

bool IsMissing(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES &&
           (GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND);
}

// Opens the file the lock lives on (see settings_lock.h) and names it in
// `opened`; INVALID_HANDLE_VALUE with the last error set when it cannot be
// opened. A lock file refused as access denied is the settings file only
// when there is no lock file and the folder refuses new files too; else it
// is refused (a lock file pending deletion, for one), to be tried again.
HANDLE OpenLockTarget(const std::wstring& settingsPath, std::wstring& opened) {
    const std::wstring lockPath = settingsPath + L".lock";
    opened = lockPath;
    const HANDLE lockFile = OpenForLock(lockPath, OPEN_ALWAYS);
    if (lockFile != INVALID_HANDLE_VALUE || GetLastError() != ERROR_ACCESS_DENIED) return lockFile;
    if (!IsMissing(lockPath) || FolderTakesNewFiles(lockPath)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    opened = settingsPath;
    return OpenForLock(settingsPath, OPEN_EXISTING);
}

// Refusals of the open that another process's passing use of the lock file
// causes, which go away by themselves.
bool IsTransient(DWORD error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
}

// Whether `path` still leads to the file open under `file`: the same volume
// and file index.
bool NamesOpenFile(const std::wstring& path, HANDLE file) {
    const HANDLE named = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (named == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION open{};
    BY_HANDLE_FILE_INFORMATION atPath{};
    const bool same = GetFileInformationByHandle(file, &open) && GetFileInformationByHandle(named, &atPath) &&
                      open.dwVolumeSerialNumber == atPath.dwVolumeSerialNumber &&
                      open.nFileIndexHigh == atPath.nFileIndexHigh &&
                      open.nFileIndexLow == atPath.nFileIndexLow;
    CloseHandle(named);
    return same;
}

// Where the locked byte lies, as LockFileEx and UnlockFileEx take it.
OVERLAPPED LockedByte() {
    OVERLAPPED byte{};
    byte.Offset = static_cast<DWORD>(kSettingsLockOffset & 0xFFFFFFFF);
    byte.OffsetHigh = static_cast<DWORD>(kSettingsLockOffset >> 32);
    return byte;
}

// Takes the lock on `file`, trying again every kRetryMilliseconds while
// another holder has it, until `deadline` (GetTickCount64). 0, or the error
// code of the failure (ERROR_LOCK_VIOLATION when it stayed held).
DWORD LockWithin(HANDLE file, ULONGLONG deadline) {
    for (;;) {
        OVERLAPPED byte = LockedByte();
        if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &byte)) return 0;
        const DWORD error = GetLastError();
        if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) return error;
        if (GetTickCount64() >= deadline) return ERROR_LOCK_VIOLATION;
        Sleep(kRetryMilliseconds);
    }
}

// Opens the lock's file, trying a transient refusal again until `deadline`.
HANDLE OpenLockTargetWithin(const std::wstring& settingsPath, std::wstring& opened, ULONGLONG deadline) {
    for (;;) {
        const HANDLE file = OpenLockTarget(settingsPath, opened);
        if (file != INVALID_HANDLE_VALUE) return file;
        const DWORD error = GetLastError();
        if (!IsTransient(error) || GetTickCount64() >= deadline) {
            SetLastError(error);
            return INVALID_HANDLE_VALUE;
        }
        Sleep(kRetryMilliseconds);
    }
}

constexpr int kLateReplacedTries = 3;

}  // namespace

SettingsLock::SettingsLock(const std::string& settingsPath, std::chrono::milliseconds wait) {
    if (settingsPath.empty()) {
        result_ = Status::Failed(static_cast<int>(ERROR_PATH_NOT_FOUND));
        return;
    }
    const std::wstring widePath = WidePath(settingsPath);
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(wait.count());
    // The lock file cannot be removed while it is open here; a file that
    // another system's client replaced on a share all the same is opened
    // afresh, as on POSIX.
    for (int lateTries = 0; lateTries < kLateReplacedTries;) {
        std::wstring opened;
        const HANDLE file = OpenLockTargetWithin(widePath, opened, deadline);
        if (file == INVALID_HANDLE_VALUE) {
            result_ = Status::Failed(static_cast<int>(GetLastError()));
            return;
        }
        DWORD error = GetFileType(file) == FILE_TYPE_DISK ? 0 : ERROR_INVALID_PARAMETER;
        if (error == 0) {
            error = LockWithin(file, deadline);
        }
        if (error != 0) {
            CloseHandle(file);
            result_ = error == ERROR_LOCK_VIOLATION ? Status::Busy(static_cast<int>(error))
                                                    : Status::Failed(static_cast<int>(error));
            return;
        }
        if (NamesOpenFile(opened, file)) {
            lockedPath_ = Utf8Path(opened);
            file_ = reinterpret_cast<std::intptr_t>(file);
            return;
        }
        CloseHandle(file);
        if (GetTickCount64() >= deadline) ++lateTries;
    }
    result_ = Status::Failed(static_cast<int>(ERROR_FILE_INVALID));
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

const Status& SettingsLock::Result() const {
    return result_;
}

bool SettingsLock::StillNamed() const {
    return result_.Ok() && NamesOpenFile(WidePath(lockedPath_), reinterpret_cast<HANDLE>(file_));
}

}  // namespace platform
