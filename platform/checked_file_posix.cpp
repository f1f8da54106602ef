#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/checked_file.h"
#include "platform/platform_error.h"

namespace platform {

CheckedLibraryFile::CheckedLibraryFile(const std::string& path) : path_(path) {
    // O_NONBLOCK: a FIFO at the path must not hang the open; a regular file
    // ignores the flag.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw errno == ENOENT ? PlatformError("File not found") : SystemError(path, errno);
    struct stat status {};
    int error = 0;
    if (fstat(fd, &status) != 0)
        error = errno;
    else if (!S_ISREG(status.st_mode))
        error = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
    if (error != 0) {
        close(fd);
        throw SystemError(path, error);
    }
    file_ = fd;
}

CheckedLibraryFile::~CheckedLibraryFile() {
    close(static_cast<int>(file_));
}

std::uint64_t CheckedLibraryFile::Size() const {
    struct stat status {};
    if (fstat(static_cast<int>(file_), &status) != 0) throw SystemError(path_, errno);
    return static_cast<std::uint64_t>(status.st_size);
}

std::vector<unsigned char> CheckedLibraryFile::ReadAll() const {
    std::vector<unsigned char> contents(Size());
    std::size_t done = 0;
    while (done < contents.size()) {
        const ssize_t count = pread(static_cast<int>(file_), contents.data() + done, contents.size() - done,
                                    static_cast<off_t>(done));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) throw SystemError(path_, errno);
        if (count == 0)
            throw PlatformError(path_ + ": Read beyond end of file");  // the file shrank meanwhile
        done += static_cast<std::size_t>(count);
    }
    return contents;
}

ModuleHandle CheckedLibraryFile::LoadAsLibrary(const std::vector<unsigned char>& checkedContents) const {
    const int image = memfd_create("checked-library", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (image < 0) return nullptr;
    std::size_t done = 0;
    while (done < checkedContents.size()) {
        const ssize_t count = write(image, checkedContents.data() + done, checkedContents.size() - done);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            close(image);
            return nullptr;
        }
        done += static_cast<std::size_t>(count);
    }
    // Sealed, the memory file can no longer change under the loader.
    ModuleHandle module = nullptr;
    if (fcntl(image, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) == 0) {
        const std::string loadable = "/proc/self/fd/" + std::to_string(image);
        module = dlopen(loadable.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    close(image);
    return module;
}

}  // namespace platform
