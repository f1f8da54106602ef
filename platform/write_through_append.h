// Appending one record to a file with write-through, as the production log
// needs it.
#pragma once

#include <chrono>
#include <string>

namespace platform {

struct AppendResult {
    enum class Outcome { Written, OpenFailed, WriteFailed };
    Outcome outcome = Outcome::Written;
    // The system's text for the failure (SystemErrorText of errno or of
    // GetLastError()); empty when written.
    std::string systemText;
};

// How long an append waits for another writer's lock on the file (another
// station appending its own line takes a few milliseconds).
inline constexpr std::chrono::milliseconds kLogLockWait{1500};

// Opens `path` for writing without truncating it (a missing file is created,
// a missing folder is not) without ever blocking in the open, so that a FIFO
// or a device at the path cannot hang the caller. Anything but a regular
// file is refused as OpenFailed with the system's text for EISDIR (a folder)
// or EINVAL (anything else). Then takes an exclusive lock on the file,
// waiting up to kLogLockWait while another writer holds it (OpenFailed with
// the system's text for EWOULDBLOCK when it stays held), appends `bytes` at
// the end with one write that reaches the disk before it returns, and
// closes the file, which releases the lock. Every writer of the file takes
// the same lock, so lines of several writers never mix. A file without any
// write permission bit counts as read-only, for root too.
// On Windows the file is opened with FILE_APPEND_DATA, FILE_SHARE_READ and
// FILE_FLAG_WRITE_THROUGH: others may read it meanwhile but not write it.
// Another writer that holds it makes the open wait up to kLogLockWait, then
// fail with the sharing violation's text. The read-only attribute refuses
// the append.
AppendResult AppendWriteThrough(const std::string& path, const std::string& bytes);

}  // namespace platform
