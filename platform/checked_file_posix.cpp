#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/checked_file.h"
#include "platform/platform_error.h"
#include "platform/system_error_text.h"

namespace platform {

CheckedLibraryFile::CheckedLibraryFile(const std::string& path) : path_(path) {
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw PlatformError(errno == ENOENT ? "File not found" : SystemErrorText(errno));
}

CheckedLibraryFile::~CheckedLibraryFile() {
    close(fd_);
}

std::uint64_t CheckedLibraryFile::Size() const {
    struct stat status {};
    if (fstat(fd_, &status) != 0) throw PlatformError(SystemErrorText(errno));
    return static_cast<std::uint64_t>(status.st_size);
}

std::vector<unsigned char> CheckedLibraryFile::ReadAll() const {
    std::vector<unsigned char> contents(Size());
    std::size_t done = 0;
    while (done < contents.size()) {
        const ssize_t count =
            pread(fd_, contents.data() + done, contents.size() - done, static_cast<off_t>(done));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) throw PlatformError(SystemErrorText(errno));
        if (count == 0) throw PlatformError("Read beyond end of file");  // the file shrank meanwhile
        done += static_cast<std::size_t>(count);
    }
    return contents;
}

ModuleHandle CheckedLibraryFile::LoadAsLibrary() const {
    // The descriptor's own name in /proc is the file that was read, even when
    // `path_` has been replaced since.
    const std::string openFile = "/proc/self/fd/" + std::to_string(fd_);
    return dlopen(openFile.c_str(), RTLD_NOW | RTLD_LOCAL);
}

}  // namespace platform
