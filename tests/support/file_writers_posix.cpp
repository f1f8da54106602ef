#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/file_writers.h"

namespace test_support {

AnotherWriter::AnotherWriter(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return;
    }
    file_ = fd;
}

AnotherWriter::~AnotherWriter() {
    Release();
}

bool AnotherWriter::Holds() const {
    return file_ >= 0;
}

void AnotherWriter::Write(const std::string& bytes) {
    if (file_ >= 0) (void)!pwrite(static_cast<int>(file_), bytes.data(), bytes.size(), 0);
}

void AnotherWriter::Release() {
    if (file_ >= 0) close(static_cast<int>(file_));
    file_ = -1;
}

std::string EndedProcessId() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    if (child < 0) return "0";
    waitpid(child, nullptr, 0);
    return std::to_string(child);
}

std::string RunningProcessId() {
    return "1";
}

}  // namespace test_support
