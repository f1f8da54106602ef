// The lock that every front forming serial numbers from one settings file
// takes, so that two windows, command lines or stations never hand out the
// same number.
//
// Where the lock lives: on the lock file `<settings file>.lock` beside the
// settings file (on POSIX beside the file that a symbolic link at the path
// ends in), created when missing and never removed. On POSIX a new lock
// file takes the settings file's group and read and write bits where the
// system allows it, so that everyone who may write the settings may take
// the lock (on Windows it takes the folder's inherited permissions). Where the
// folder takes no new files and there is no lock file, the lock lives on the
// settings file itself: the settings store is then an in-place rewrite
// (profile.h), which keeps that file, so the lock stays on the file every
// front opens. Every front on one settings file must therefore see the same
// folder rights; a front that may create the lock file and one that may not
// would lock two different files. On Windows an open of the lock file that
// is refused (a lock file pending deletion, held open by a scanner) is tried
// again within the wait; the lock moves to the settings file only when the
// folder refuses a new file too and no lock file is there.
//
// What is locked: one byte far past the end of any real file
// (kSettingsLockOffset), on both platforms, so that a lock on the settings
// file itself bars no reader (Windows locks are mandatory for reads).
// POSIX: an open-file-description lock (F_OFD_SETLK, Linux). It belongs to
// this object's own open of the file, so two objects in one process exclude
// each other, and closing any other descriptor of the file (the settings
// store and reader open and close it) does not drop it; the classic fcntl
// lock would be dropped by either. A child made by fork shares the lock
// until it ends or closes the descriptor; exec closes it.
// Windows: LockFileEx on a handle of the lock file opened to share reading
// and writing but not deletion, so that while it is held nobody deletes or
// renames the file.
//
// The lock is the file it names: a lock file removed or replaced by another
// (a clean-up job deleting "stale" .lock files) while a front held it lets a
// second front lock the new file. After taking the lock, the holder checks
// that the path still names the file it locked (POSIX: device and inode of
// the open file against those of the path; a missing path counts as
// another file) and otherwise lets go and starts again within the same
// wait. A holder that has been busy with something else since (a device's
// programming) asks StillNamed() again before it writes the record.
// On a network share the lock holds between stations as far as the share
// passes byte-range locks on (NFS with its lock manager, SMB); a share
// mounted without locks (nolock, nobrl) gives every station the lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/status.h"

namespace platform {

// The lock file of the settings file `settingsPath`: its name and ".lock".
inline std::string SettingsLockPath(const std::string& settingsPath) {
    return settingsPath + ".lock";
}

// How long a front waits for another front's hold on the settings file.
inline constexpr std::chrono::milliseconds kSettingsLockWait{3000};

// The byte of the lock file (or of the settings file) that the lock covers.
inline constexpr std::int64_t kSettingsLockOffset = std::int64_t{1} << 40;

// An exclusive lock on one settings file, shared by every front (windows,
// command lines, stations on a network share) that forms serials from it.
class SettingsLock {
public:
    // Takes the lock of the settings file `settingsPath`, waiting up to
    // `wait` while another holder has it (another process, or another
    // SettingsLock object in this process), trying again every 10 ms.
    // Released by the destructor, and by the system when the holder is
    // killed. The settings file itself need not exist unless the lock has
    // to live on it. Anything but a regular file at the lock's path is
    // refused; a FIFO there does not block.
    // Result():
    // \retval Ok       the lock is held on the file its path names
    // \retval IsBusy() another holder kept it for the whole wait (the
    //                  system's text of EWOULDBLOCK / ERROR_LOCK_VIOLATION)
    // \retval Failed   any other failure (a folder at the lock path, ENOLCK,
    //                  EINVAL, access denied, a missing folder...), with the
    //                  system's text; nothing is held
    explicit SettingsLock(const std::string& settingsPath,
                          std::chrono::milliseconds wait = kSettingsLockWait);
    ~SettingsLock();
    SettingsLock(const SettingsLock&) = delete;
    SettingsLock& operator=(const SettingsLock&) = delete;

    // Whether the lock is held, and why not (above).
    const Status& Result() const;

    // Checks again that the lock's path names the file this object has
    // locked (two system calls).
    // \retval true  held, and the path still leads to the locked file
    // \retval false not held, or the lock file was removed or replaced since
    //                it was taken: another front may hold the lock on the
    //                new file, so the holder must not write the record.
    bool StillNamed() const;

private:
    // A file descriptor on POSIX, a HANDLE on Windows; -1 when not held.
    std::intptr_t file_ = -1;
    // The path of the file locked (the lock file, or the settings file).
    std::string lockedPath_;
    Status result_;
};

}  // namespace platform
