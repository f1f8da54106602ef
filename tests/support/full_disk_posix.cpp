#include "tests/support/full_disk_posix.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <vector>

#include "tests/support/temp_dir.h"

namespace test_support {
namespace {

bool WriteText(const std::string& path, const std::string& text) {
    std::ofstream file(path);
    file << text;
    return static_cast<bool>(file.flush());
}

// A mount namespace of this (single-threaded) child's own, as root or, where
// the system allows it, as root of a new user namespace; mounts made in it
// do not reach the rest of the system.
bool EnterPrivateMountNamespace() {
    if (unshare(CLONE_NEWNS) != 0) {
        const uid_t user = geteuid();
        const gid_t group = getegid();
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
        if (!WriteText("/proc/self/setgroups", "deny") ||
            !WriteText("/proc/self/uid_map", "0 " + std::to_string(user) + " 1") ||
            !WriteText("/proc/self/gid_map", "0 " + std::to_string(group) + " 1")) {
            return false;
        }
    }
    // The source and type are ignored for a change of propagation; named,
    // so that checkers of the call see real strings.
    return mount("none", "/", "none", MS_REC | MS_PRIVATE, nullptr) == 0;
}

}  // namespace

int RunOnSmallFileSystem(std::size_t bytes, std::size_t files,
                         const std::function<int(const std::string&)>& body) {
    const TempDir mountPoint;
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const std::string options = "size=" + std::to_string(bytes) + ",nr_inodes=" + std::to_string(files);
        if (!EnterPrivateMountNamespace() ||
            mount("tmpfs", mountPoint.path().c_str(), "tmpfs", 0, options.c_str()) != 0) {
            _exit(kNoSmallFileSystem);
        }
        const int result = body(mountPoint.path());
        std::fflush(nullptr);
        _exit(result);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

bool FillFileSystem(const std::string& folder, const std::string& name) {
    const int fd = open((folder + "/" + name).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return errno == ENOSPC;
    const std::vector<char> block(4096, 'f');
    for (;;) {
        const ssize_t written = write(fd, block.data(), block.size());
        if (written > 0) continue;
        const int error = written == 0 ? ENOSPC : errno;
        close(fd);
        return error == ENOSPC;
    }
}

}  // namespace test_support
