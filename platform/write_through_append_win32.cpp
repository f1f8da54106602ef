#include "platform/system_error_text.h"
#include "platform/wide_text_win32.h"
#include "platform/write_through_append.h"

namespace platform {
namespace {

// How long an open waits for another writer to close the file, in steps.
constexpr DWORD kBusyWaitMilliseconds = static_cast<DWORD>(kLogLockWait.count());
constexpr DWORD kBusyRetryMilliseconds = 50;

AppendResult Failure(AppendResult::Outcome outcome, DWORD errorCode) {
    AppendResult result;
    result.outcome = outcome;
    result.systemText = SystemErrorText(static_cast<int>(errorCode));
    return result;
}

// Opens the file for appending only, with write-through, letting others
// read it but not write it meanwhile. A file another writer holds is tried
// again until the wait is over.
HANDLE OpenForAppend(const std::wstring& path) {
    for (DWORD waited = 0;; waited += kBusyRetryMilliseconds) {
        const HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION ||
            waited >= kBusyWaitMilliseconds) {
            return file;
        }
        Sleep(kBusyRetryMilliseconds);
    }
}

}  // namespace

AppendResult AppendWriteThrough(const std::string& path, const std::string& bytes) {
    using Outcome = AppendResult::Outcome;
    const std::wstring widePath = WidePath(path);
    // The read-only attribute refuses the append. Windows refuses the open
    // itself; this check also holds where the system lets an administrator
    // through (Wine running as root).
    const DWORD attributes = GetFileAttributesW(widePath.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return Failure(Outcome::OpenFailed, ERROR_ACCESS_DENIED);
    }
    const HANDLE file = OpenForAppend(widePath);
    if (file == INVALID_HANDLE_VALUE) return Failure(Outcome::OpenFailed, GetLastError());

    AppendResult result;
    DWORD written = 0;
    // FILE_APPEND_DATA alone puts every write at the end of the file;
    // FlushFileBuffers also brings the new size to the disk.
    if (!WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        !FlushFileBuffers(file)) {
        result = Failure(Outcome::WriteFailed, GetLastError());
    } else if (written != bytes.size()) {
        result = Failure(Outcome::WriteFailed, ERROR_DISK_FULL);
    }
    CloseHandle(file);
    return result;
}

}  // namespace platform
