// The few file-system and process services the bench needs. Its two twins,
// bench_files_posix.cpp and bench_files_win32.cpp, are the only files of the
// bench that include operating-system headers; bench_files.cpp holds what
// both share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ftdi_bench {

// The whole contents of `path`, or false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& contents);

// Replaces `path` with `contents` atomically: a temporary file in the same
// folder is written and renamed over it, so a reader sees the old or the new
// file, never a part. Throws BenchError on failure.
void WriteFileAtomically(const std::string& path, const std::string& contents);

// A name for a new temporary file beside `path`, unique between the
// processes and threads that write `path`: "<path>.tmp.<pid>.<n>".
std::string TemporaryPathFor(const std::string& path);

// Removes `path`; a missing file is not an error.
void RemoveFile(const std::string& path);

// The names of the entries of the folder `path` (without "." and ".."), or
// an empty list when it cannot be read.
std::vector<std::string> FolderEntries(const std::string& path);

// Creates the folder `path` and its missing parents. Throws BenchError on
// failure.
void CreateFolders(const std::string& path);

bool FolderExists(const std::string& path);

// Holds an exclusive lock on the file `path` (created when missing) for the
// object's lifetime. Locks are between processes and between threads alike:
// every holder opens the file anew. Throws BenchError when the lock file
// cannot be opened.
class FileLock {
public:
    explicit FileLock(const std::string& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    // The locked file: a file descriptor on POSIX, a HANDLE on Windows.
    std::intptr_t lock_;
};

// The id of the calling process.
long CurrentProcessId();

// True while a process with this id exists.
bool ProcessIsAlive(long pid);

}  // namespace ftdi_bench
