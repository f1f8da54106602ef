#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/file_lock_posix.h"
#include "platform/write_through_append.h"

namespace platform {
namespace {

// Root may write any file; a file without write permission bits still counts
// as read-only, as the read-only attribute does on Windows.
bool HasNoWriteBits(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

constexpr std::chrono::milliseconds kRetryInterval{5};

// One try at the exclusive lock on the whole file.
int TryLockExclusive(int fd) {
    return flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
}

void Unlock(int fd) {
    flock(fd, LOCK_UN);
}

// 0 when the file open under `fd` may grow by `bytes` past its end `end`
// without running out of space, else the error code. Reserves the blocks,
// with kLogReserveSlack more where the disk has them, where the file system
// can; else checks the free space.
int ReserveRoom(int fd, off_t end, std::size_t bytes) {
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<rlim_t>(end) + bytes > limit.rlim_cur) {
        return EFBIG;
    }
    int error = 0;
    for (const std::size_t room : {bytes + kLogReserveSlack, bytes}) {
        while ((error = fallocate(fd, FALLOC_FL_KEEP_SIZE, end, static_cast<off_t>(room)) == 0 ? 0 : errno) ==
               EINTR) {
        }
        if (error != ENOSPC && error != EDQUOT) break;
    }
    if (error != EOPNOTSUPP && error != ENOSYS) return error;
    struct statvfs disk {};
    if (fstatvfs(fd, &disk) != 0) return errno;
    return static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize >= bytes ? 0 : ENOSPC;
}

}  // namespace

AppendFile::AppendFile(const std::string& path, Creation creation) {
    if (HasNoWriteBits(path)) {
        openResult_ = Status::Failed(EACCES);
        return;
    }
    // O_APPEND moves to the end with every write; O_SYNC returns from a write
    // only when its data has reached the disk; O_NONBLOCK keeps a FIFO or a
    // device at the path from blocking the open (a regular file ignores it).
    const int create = creation == Creation::MakeMissing ? O_CREAT : 0;
    const int fd = open(path.c_str(), O_WRONLY | create | O_APPEND | O_SYNC | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        openResult_ = errno == ENOENT && create == 0 ? Status::NotFound(errno) : Status::Failed(errno);
        return;
    }
    const int notRegular = NotRegularFileError(fd);
    const int lockError =
        notRegular != 0 ? notRegular : LockWithin(fd, TryLockExclusive, kLogLockWait, kRetryInterval);
    if (lockError != 0) {
        close(fd);
        openResult_ = Status::Failed(lockError);
        return;
    }
    Unlock(fd);
    file_ = fd;
}

AppendFile::~AppendFile() {
    if (file_ >= 0) close(static_cast<int>(file_));
}

const Status& AppendFile::OpenResult() const {
    return openResult_;
}

Status AppendFile::Append(const std::string& bytes) {
    if (file_ < 0) return openResult_;
    const int fd = static_cast<int>(file_);
    if (const int lockError = LockWithin(fd, TryLockExclusive, kLogLockWait, kRetryInterval); lockError != 0)
        return Status::Failed(lockError);

    struct stat before {};
    if (fstat(fd, &before) != 0) {
        Status failure = Status::Failed(errno);
        Unlock(fd);
        return failure;
    }
    Status result;
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0) {
        result = Status::Failed(errno);
    } else if (static_cast<std::size_t>(written) != bytes.size()) {
        // A regular file takes fewer bytes than offered when the disk or the
        // file-size limit is full; the system sets no error code for it.
        result = Status::Failed(ENOSPC);
    }
    if (!result.Ok()) {
        // No torn record stays: the next one starts on a line of its own.
        (void)!ftruncate(fd, before.st_size);
        fsync(fd);
    }
    Unlock(fd);
    return result;
}

Status AppendFile::Reserve(std::size_t bytes) {
    if (file_ < 0) return openResult_;
    const int fd = static_cast<int>(file_);
    struct stat status {};
    if (fstat(fd, &status) != 0) return Status::Failed(errno);
    if (const int error = ReserveRoom(fd, status.st_size, bytes); error != 0) return Status::Failed(error);
    return Status();
}

}  // namespace platform
