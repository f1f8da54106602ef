#include "platform/wide_text_win32.h"
#include "platform/write_through_append.h"

namespace platform {
namespace {

// How long an open waits for another writer to close the file, in steps.
constexpr DWORD kBusyWaitMilliseconds = static_cast<DWORD>(kLogLockWait.count());
constexpr DWORD kBusyRetryMilliseconds = 50;

// Opens the file for writing with write-through, letting others read it but
// not write it meanwhile. A file another writer holds is tried again until
// the wait is over.
HANDLE OpenForAppend(const std::wstring& path, DWORD disposition) {
    for (DWORD waited = 0;; waited += kBusyRetryMilliseconds) {
        const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, disposition,
                                        FILE_ATTRIBUTE_ARCHIVE | FILE_FLAG_WRITE_THROUGH, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION ||
            waited >= kBusyWaitMilliseconds) {
            return file;
        }
        Sleep(kBusyRetryMilliseconds);
    }
}

HANDLE AsHandle(std::intptr_t file) {
    return reinterpret_cast<HANDLE>(file);
}

// Cuts the file back to `length` bytes and brings that to the disk.
void CutBack(HANDLE file, LARGE_INTEGER length) {
    if (SetFilePointerEx(file, length, nullptr, FILE_BEGIN) && SetEndOfFile(file)) FlushFileBuffers(file);
}

// The folder of the file open under `file`, as GetDiskFreeSpaceExW takes it
// (with its trailing backslash); empty when the system cannot name it.
std::wstring FolderOfOpenFile(HANDLE file) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()),
                                                       FILE_NAME_NORMALIZED);
        if (length == 0) return std::wstring();
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(length + 1);
    }
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

// 0 when the file open under `file`, of `size` bytes, may grow by `bytes`
// without running out of space, else the error code. Sets the file's
// allocation size (with kLogReserveSlack more where the disk has it) where
// the file system keeps one; else checks the free space of its disk.
DWORD ReserveRoom(HANDLE file, LARGE_INTEGER size, ULONGLONG bytes) {
    DWORD error = 0;
    for (const ULONGLONG room : {bytes + kLogReserveSlack, bytes}) {
        FILE_ALLOCATION_INFO allocation{};
        allocation.AllocationSize.QuadPart = size.QuadPart + static_cast<LONGLONG>(room);
        if (SetFileInformationByHandle(file, FileAllocationInfo, &allocation, sizeof allocation)) return 0;
        error = GetLastError();
        if (error != ERROR_DISK_FULL && error != ERROR_HANDLE_DISK_FULL) break;
    }
    if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) return error;
    ULARGE_INTEGER available{};
    const std::wstring folder = FolderOfOpenFile(file);
    if (folder.empty() || !GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr))
        return GetLastError();
    return available.QuadPart >= bytes ? 0 : ERROR_DISK_FULL;
}

}  // namespace

AppendFile::AppendFile(const std::string& path, Creation creation) {
    const std::wstring widePath = WidePath(path);
    // The read-only attribute refuses the append. Windows refuses the open
    // itself; this check also holds where the system lets an administrator
    // through (Wine running as root).
    const DWORD attributes = GetFileAttributesW(widePath.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        openResult_ = Status::Failed(static_cast<int>(ERROR_ACCESS_DENIED));
        return;
    }
    const bool existingOnly = creation == Creation::ExistingOnly;
    const HANDLE file = OpenForAppend(widePath, existingOnly ? OPEN_EXISTING : OPEN_ALWAYS);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        openResult_ = existingOnly && missing ? Status::NotFound(static_cast<int>(error))
                                              : Status::Failed(static_cast<int>(error));
        return;
    }
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        openResult_ = Status::Failed(static_cast<int>(ERROR_INVALID_PARAMETER));
        return;
    }
    file_ = reinterpret_cast<std::intptr_t>(file);
}

AppendFile::~AppendFile() {
    if (file_ != -1) CloseHandle(AsHandle(file_));
}

const Status& AppendFile::OpenResult() const {
    return openResult_;
}

Status AppendFile::Append(const std::string& bytes) {
    if (file_ == -1) return openResult_;
    const HANDLE file = AsHandle(file_);
    LARGE_INTEGER before{};
    const LARGE_INTEGER none{};
    if (!GetFileSizeEx(file, &before) || !SetFilePointerEx(file, none, nullptr, FILE_END))
        return Status::Failed(static_cast<int>(GetLastError()));

    Status result;
    DWORD written = 0;
    // FlushFileBuffers also brings the new size to the disk.
    if (!WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        !FlushFileBuffers(file)) {
        result = Status::Failed(static_cast<int>(GetLastError()));
    } else if (written != bytes.size()) {
        result = Status::Failed(static_cast<int>(ERROR_DISK_FULL));
    }
    // No torn record stays: the next one starts on a line of its own.
    if (!result.Ok()) CutBack(file, before);
    return result;
}

Status AppendFile::Reserve(std::size_t bytes) {
    if (file_ == -1) return openResult_;
    const HANDLE file = AsHandle(file_);
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) return Status::Failed(static_cast<int>(GetLastError()));
    if (const DWORD error = ReserveRoom(file, size, bytes); error != 0)
        return Status::Failed(static_cast<int>(error));
    return Status();
}

}  // namespace platform
