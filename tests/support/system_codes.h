// The system error codes that the platform layer's failures carry alike on
// both platforms: errno values on POSIX, GetLastError() values on Windows.
#pragma once

namespace test_support {

extern const int kNoSuchFolderError;     // ENOENT, ERROR_PATH_NOT_FOUND
extern const int kAccessDeniedError;     // EACCES, ERROR_ACCESS_DENIED
extern const int kHeldByAnotherError;    // EWOULDBLOCK, ERROR_SHARING_VIOLATION
extern const int kLockedByAnotherError;  // EWOULDBLOCK, ERROR_LOCK_VIOLATION

}  // namespace test_support
