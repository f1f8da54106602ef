#include "platform/file_lock_posix.h"

#include <sys/stat.h>

#include <cerrno>
#include <thread>

namespace platform {

int NotRegularFileError(int fd) {
    struct stat status {};
    if (fstat(fd, &status) != 0) return errno;
    if (S_ISREG(status.st_mode)) return 0;
    return S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
}

int LockWithin(int fd, TryLock tryLock, std::chrono::milliseconds wait, std::chrono::milliseconds interval) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const int error = tryLock(fd);
        if (error == 0) return 0;
        if (error != EAGAIN && error != EWOULDBLOCK && error != EACCES && error != EINTR) return error;
        if (std::chrono::steady_clock::now() >= deadline) return EWOULDBLOCK;
        std::this_thread::sleep_for(interval);
    }
}

}  // namespace platform
