#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_lock_posix.h"
#include "platform/link_target.h"
#include "platform/settings_lock.h"

namespace platform {
namespace {

constexpr std::chrono::milliseconds kRetryInterval{10};
constexpr int kOpenFlags = O_RDWR | O_NONBLOCK | O_CLOEXEC;
constexpr int kLateReplacedTries = 3;

// A new lock file takes the settings file's group and permission bits (the
// read and write bits only), so that every writer of the settings may open
// it for the lock. Where that is not allowed the file keeps what it has.
void AdoptSettingsAccess(int lockFd, const std::string& settingsPath) {
    struct stat settings {};
    if (stat(settingsPath.c_str(), &settings) != 0) return;
    (void)!fchown(lockFd, static_cast<uid_t>(-1), settings.st_gid);
    (void)!fchmod(lockFd, settings.st_mode & 0666);
}

// Opens the file the lock lives on (see settings_lock.h) and names it in
// `opened`; -1 with errno set when it cannot be opened.
int OpenLockTarget(const std::string& settingsPath, std::string& opened) {
    const std::string lockPath = SettingsLockPath(settingsPath);
    opened = lockPath;
    for (int attempt = 0; attempt < 10; ++attempt) {
        const int existing = open(lockPath.c_str(), kOpenFlags);
        if (existing >= 0 || errno != ENOENT) return existing;
        const int created = open(lockPath.c_str(), kOpenFlags | O_CREAT | O_EXCL, 0666);
        if (created >= 0) {
            AdoptSettingsAccess(created, settingsPath);
            return created;
        }
        if (errno == EACCES || errno == EPERM || errno == EROFS) {
            // The folder takes no new files: the settings file itself.
            opened = settingsPath;
            return open(settingsPath.c_str(), kOpenFlags);
        }
        if (errno != EEXIST) return -1;  // else made by another front meanwhile: open that
    }
    errno = EEXIST;
    return -1;
}

// Whether `path` still leads to the file open under `fd`; a missing path
// leads to none.
bool NamesOpenFile(const std::string& path, int fd) {
    struct stat open {};
    struct stat named {};
    return fstat(fd, &open) == 0 && stat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

// One try at the write lock on the byte at kSettingsLockOffset: an open file
// description lock, so that two opens in one process exclude each other too.
int TryLockSettingsByte(int fd) {
    struct flock byte {};
    byte.l_type = F_WRLCK;
    byte.l_whence = SEEK_SET;
    byte.l_start = static_cast<off_t>(kSettingsLockOffset);
    byte.l_len = 1;
    return fcntl(fd, F_OFD_SETLK, &byte) == 0 ? 0 : errno;
}

}  // namespace

SettingsLock::SettingsLock(const std::string& settingsPath, std::chrono::milliseconds wait) {
    std::string target = settingsPath;
    if (target.empty()) {
        result_ = Status::Failed(ENOENT);
        return;
    }
    if (!FollowSymbolicLinks(target)) {
        result_ = Status::Failed(ELOOP);
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    // A lock file replaced between the open and the lock is opened afresh,
    // while the wait lasts and a few times after (a path replaced over and
    // over again gives up with ESTALE).
    for (int lateTries = 0; lateTries < kLateReplacedTries;) {
        const int fd = OpenLockTarget(target, lockedPath_);
        if (fd < 0) {
            result_ = Status::Failed(errno);
            return;
        }
        int error = NotRegularFileError(fd);
        if (error == 0) {
            const auto now = std::chrono::steady_clock::now();
            const auto left = now < deadline ? std::chrono::ceil<std::chrono::milliseconds>(deadline - now)
                                             : std::chrono::milliseconds(0);
            error = LockWithin(fd, TryLockSettingsByte, left, kRetryInterval);
        }
        if (error != 0) {
            close(fd);
            // EWOULDBLOCK is LockWithin's own word for "stayed held".
            result_ = error == EWOULDBLOCK ? Status::Busy(error) : Status::Failed(error);
            return;
        }
        if (NamesOpenFile(lockedPath_, fd)) {
            file_ = fd;
            return;
        }
        close(fd);  // another file now: the lock of the old one guards nothing
        if (std::chrono::steady_clock::now() >= deadline) ++lateTries;
    }
    result_ = Status::Failed(ESTALE);
}

SettingsLock::~SettingsLock() {
    if (file_ >= 0) close(static_cast<int>(file_));  // releases the lock
}

const Status& SettingsLock::Result() const {
    return result_;
}

bool SettingsLock::StillNamed() const {
    return result_.Ok() && NamesOpenFile(lockedPath_, static_cast<int>(file_));
}

}  // namespace platform
