// Helpers shared by the POSIX files that lock an open file: the settings lock
// and the log's append file. Both refuse anything but a regular file, and both
// wait for a lock another holder has by trying again until a deadline.
#pragma once

#include <chrono>

namespace platform {

// 0 for an open regular file; else EISDIR for a folder, EINVAL for anything
// else (a FIFO, a device, a socket), or fstat's error.
int NotRegularFileError(int fd);

// One non-blocking try at a lock on `fd`: 0 when taken, else errno.
using TryLock = int (*)(int fd);

// Calls `tryLock` on `fd`, again every `interval` while another holder has the
// lock (EAGAIN, EWOULDBLOCK, EACCES) or a signal broke in (EINTR), for at
// most `wait`. 0, or the error code of the failure (EWOULDBLOCK when the lock
// stayed held).
int LockWithin(int fd, TryLock tryLock, std::chrono::milliseconds wait, std::chrono::milliseconds interval);

}  // namespace platform
