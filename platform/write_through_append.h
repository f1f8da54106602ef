// Appending one record to a file with write-through, as the production log
// needs it.
#pragma once

#include <string>

namespace platform {

struct AppendResult {
    enum class Outcome { Written, OpenFailed, WriteFailed };
    Outcome outcome = Outcome::Written;
    // The system's text for the failure (SystemErrorText of errno or of
    // GetLastError()); empty when written.
    std::string systemText;
};

// Opens `path` for writing without truncating it (a missing file is created,
// a missing folder is not), holds an exclusive non-blocking lock on it while
// it is open so that nobody else writes it meanwhile (another holder makes
// the open fail), appends `bytes` at the end with one write that reaches the
// disk before it returns, and closes the file. A file without any write
// permission bit counts as read-only, for root too.
// On Windows the file is opened with FILE_APPEND_DATA, FILE_SHARE_READ and
// FILE_FLAG_WRITE_THROUGH: others may read it meanwhile but not write it.
// Another writer that holds it makes the open wait up to 2 s, then fail with
// the sharing violation's text. The read-only attribute refuses the append.
AppendResult AppendWriteThrough(const std::string& path, const std::string& bytes);

}  // namespace platform
