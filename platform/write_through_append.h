// Appending one record to a file with write-through, as the production log
// needs it: opened and checked before the device is programmed, appended
// right after, and never left with a torn record.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/status.h"

namespace platform {

// How long an append waits for another writer's lock on the file (another
// station appending its own line takes a few milliseconds).
inline constexpr std::chrono::milliseconds kLogLockWait{1500};

// What AppendFile::Reserve reserves beyond the bytes asked for where the
// disk has it: the room of a few hundred lines that other stations may
// append between a reservation and the append it is for.
inline constexpr std::size_t kLogReserveSlack = std::size_t{64} * 1024;

// A log file opened ahead of its append, so that a log that cannot be
// opened is found before anything is written to a device.
//
// Opening: `path` is opened for writing without truncating it (a missing
// file is created, a missing folder is not) without ever blocking in the
// open, so that a FIFO or a device at the path cannot hang the caller.
// Anything but a regular file is refused as OpenFailed with the system's
// text for EISDIR (a folder) or EINVAL (anything else). A file without any
// write permission bit counts as read-only, for root too (EACCES).
//
// POSIX: every writer of the log takes an exclusive flock on it for the
// time of one append, so that lines of several writers never mix. The open
// checks that this lock can be had within kLogLockWait (OpenFailed with the
// system's text for EWOULDBLOCK when it stays held) and lets it go again at
// once, so that other stations append meanwhile; the descriptor stays open
// for Append. Each write reaches the disk before it returns (O_SYNC).
//
// Windows: the file is opened with GENERIC_WRITE, FILE_SHARE_READ and
// FILE_FLAG_WRITE_THROUGH: others may read it but not write it while it is
// open, which is the writers' lock there. Another writer that holds it makes
// the open wait up to kLogLockWait, then fail with the sharing violation's
// text; the read-only attribute refuses it. The handle is kept from the
// open to the append, so the lock is held that long: another station's
// append (or open) waits meanwhile, up to kLogLockWait, and fails after
// that. This is deliberate: opening again at the append could fail after
// the device was programmed and leave it without its line, which is the one
// thing the log must not do. A front that shares the settings file with the
// others already holds the settings lock over the same span, so only
// stations with counters of their own that share one log pay this wait;
// the object should live no longer than one device's programming.
class AppendFile {
public:
    // Whether the open makes a missing file.
    enum class Creation {
        MakeMissing,   // as described above
        ExistingOnly,  // a missing file (or folder) is NotFound and nothing is made: a dry
                       // run opens the log as a click does without changing the folder
    };

    // Opens `path` as described above and checks the writers' lock.
    explicit AppendFile(const std::string& path, Creation creation = Creation::MakeMissing);
    ~AppendFile();  // closes
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    // Ok when open and checked; Failed with the system's text otherwise.
    const Status& OpenResult() const;

    // Appends `bytes` as one record: takes the writers' lock (POSIX: waiting
    // up to kLogLockWait; Windows: the open handle holds it), writes at the
    // end with one write that reaches the disk, and on any failure (lock not
    // had, write failed or short) cuts the file back to its length before
    // the write, so that no torn record stays and the next record starts on
    // a line of its own. Ok, or Failed with the system's text (that of
    // ENOSPC / ERROR_DISK_FULL for a short write, which sets no error code).
    // Only after a successful open; after a failed one it gives OpenResult()
    // again and writes nothing.
    Status Append(const std::string& bytes);

    // Makes room on the disk for the next Append of up to `bytes` bytes, so
    // that it cannot fail for want of space: called before the device is
    // programmed, so that a full disk refuses the click instead of leaving a
    // programmed device without its line. Reserves the room past the file's
    // end without changing the file (POSIX: fallocate with
    // FALLOC_FL_KEEP_SIZE, after a check of the file-size limit; Windows:
    // the file's allocation size, kept while this object keeps the file
    // open). Where the disk has it, kLogReserveSlack more is reserved, for
    // the lines that other writers of a shared log may append in between
    // (POSIX; on Windows the open handle keeps them out). Where the file
    // system cannot reserve, the disk's free space is checked instead
    // (fstatvfs, GetDiskFreeSpaceExW), which another writer may still take.
    // \retval Ok     the room is there; the file's bytes are unchanged
    // \retval Failed with the system's text (that of ENOSPC, EFBIG,
    //                ERROR_DISK_FULL...): the Append would fail; nothing
    //                changed. After a failed open: OpenResult() again.
    Status Reserve(std::size_t bytes);

private:
    // A file descriptor on POSIX, a HANDLE on Windows; -1 when not open.
    std::intptr_t file_ = -1;
    Status openResult_;
};

// Opens `path` as AppendFile does and appends `bytes` as one record; the
// open's failure or the append's result.
Status AppendWriteThrough(const std::string& path, const std::string& bytes);

}  // namespace platform
