#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_lock_posix.h"
#include "platform/link_target.h"
#include "platform/settings_lock.h"
#include "platform/system_error_text.h"

namespace platform {
namespace {

constexpr std::chrono::milliseconds kRetryInterval{10};
constexpr int kOpenFlags = O_RDWR | O_NONBLOCK | O_CLOEXEC;

// A new lock file takes the settings file's group and permission bits (the
// read and write bits only), so that every writer of the settings may open
// it for the lock. Where that is not allowed the file keeps what it has.
void AdoptSettingsAccess(int lockFd, const std::string& settingsPath) {
    struct stat settings {};
    if (stat(settingsPath.c_str(), &settings) != 0) return;
    (void)!fchown(lockFd, static_cast<uid_t>(-1), settings.st_gid);
    (void)!fchmod(lockFd, settings.st_mode & 0666);
}

// Opens the file the lock lives on (see settings_lock.h); -1 with errno set
// when it cannot be opened.
int OpenLockTarget(const std::string& settingsPath) {
    const std::string lockPath = settingsPath + ".lock";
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
            return open(settingsPath.c_str(), kOpenFlags);
        }
        if (errno != EEXIST) return -1;  // else made by another front meanwhile: open that
    }
    errno = EEXIST;
    return -1;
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
        systemText_ = SystemErrorText(ENOENT);
        return;
    }
    if (!FollowSymbolicLinks(target)) {
        systemText_ = SystemErrorText(ELOOP);
        return;
    }
    const int fd = OpenLockTarget(target);
    if (fd < 0) {
        systemText_ = SystemErrorText(errno);
        return;
    }
    int error = NotRegularFileError(fd);
    if (error == 0) error = LockWithin(fd, TryLockSettingsByte, wait, kRetryInterval);
    if (error != 0) {
        close(fd);
        systemText_ = SystemErrorText(error);
        return;
    }
    file_ = fd;
}

SettingsLock::~SettingsLock() {
    if (file_ >= 0) close(static_cast<int>(file_));  // releases the lock
}

bool SettingsLock::Held() const {
    return file_ >= 0;
}

const std::string& SettingsLock::SystemText() const {
    return systemText_;
}

}  // namespace platform
