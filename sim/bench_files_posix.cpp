/*
 * Does the bench's file and process work with POSIX calls. Writing fills a temporary file and
 * renames it over the target, while FileLock serialises those who take it through flock. Failures
 * to write or lock become BenchError with the system's text; reading and listing report failure
 * through their results.
 */
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "bench_error.h"
#include "bench_files.h"

namespace ftdi_bench {
namespace {

// Reads errno, so it must run before any further call that could change it.
std::string SystemText() {
    return std::strerror(errno);
}

void WriteAll(int fd, const std::string& contents, const std::string& path) {
    std::size_t done = 0;
    // write may accept only part of the data: if 4096 of 10000 bytes go out, the next call starts
    // at offset 4096.
    while (done < contents.size()) {
        ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw BenchError("cannot write " + path + ": " + SystemText());
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::string& contents) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    // Tests the input stream, because copying an empty file sets the failure flag of `buffer`
    // only; an empty file therefore reads successfully as an empty string.
    if (in.bad()) return false;
    contents = buffer.str();
    return true;
}

void WriteFileAtomically(const std::string& path, const std::string& contents) {
    const std::string temporary = TemporaryPathFor(path);
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw BenchError("cannot create " + temporary + ": " + SystemText());
    try {
        WriteAll(fd, contents, temporary);
    } catch (...) {
        ::close(fd);
        ::unlink(temporary.c_str());
        throw;
    }
    ::close(fd);
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        // Saved first, since unlink may overwrite errno.
        const std::string text = SystemText();
        ::unlink(temporary.c_str());
        throw BenchError("cannot replace " + path + ": " + text);
    }
}

void RemoveFile(const std::string& path) {
    ::unlink(path.c_str());
}

std::vector<std::string> FolderEntries(const std::string& path) {
    std::vector<std::string> names;
    DIR* folder = ::opendir(path.c_str());
    if (folder == nullptr) return names;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(folder);
    return names;
}

bool FolderExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

FileLock::FileLock(const std::string& path)
    : lock_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    const int fd = static_cast<int>(lock_);
    if (fd < 0) throw BenchError("cannot open lock file " + path + ": " + SystemText());
    int result;
    // A signal can interrupt the wait for another holder; the loop then waits again.
    while ((result = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (result != 0) {
        const std::string text = SystemText();
        ::close(fd);
        throw BenchError("cannot lock " + path + ": " + text);
    }
}

// Closing releases the lock. O_CLOEXEC at opening keeps a program started meanwhile from
// inheriting the descriptor and holding the lock on.
FileLock::~FileLock() {
    ::close(static_cast<int>(lock_));
}

long CurrentProcessId() {
    return static_cast<long>(::getpid());
}

bool ProcessIsAlive(long pid) {
    // Zero and negative values address process groups in kill, not one process.
    if (pid <= 0) return false;
    // Signal 0 delivers nothing and only tests for existence; EPERM means the process exists but
    // may not be signalled.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace ftdi_bench
