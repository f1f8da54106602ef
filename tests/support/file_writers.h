// Other writers of a file, as the file tests play them, and the process
// ids their temporary files carry. Each platform does this with its own
// calls.
#pragma once

#include <cstdint>
#include <string>

namespace test_support {

// Another writer that holds the file `path` as every writer of the
// production log does: an exclusive flock on POSIX, a handle open for
// writing that lets others only read on Windows.
class AnotherWriter {
public:
    explicit AnotherWriter(const std::string& path);
    ~AnotherWriter();
    AnotherWriter(const AnotherWriter&) = delete;
    AnotherWriter& operator=(const AnotherWriter&) = delete;

    // Whether it got the file.
    bool Holds() const;
    // Writes `bytes` at the start of the file.
    void Write(const std::string& bytes);
    // Lets the file go.
    void Release();

private:
    // A file descriptor on POSIX, a HANDLE on Windows; -1 when not held.
    std::intptr_t file_ = -1;
};

// Whether another writer could take the file `path` now.
inline bool AnotherWriterMayTake(const std::string& path) {
    return AnotherWriter(path).Holds();
}

// Process ids as the names of temporary files carry them: one of a process
// that has ended, and one of a process that runs (init on POSIX, this
// process on Windows).
std::string EndedProcessId();
std::string RunningProcessId();

}  // namespace test_support
