#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/paths.h"
#include "platform/paths_lexical.h"
#include "platform/platform_error.h"

namespace platform {

const char kPathSeparators[] = "/";

namespace {

// The current directory, to make `path` full against it.
std::string CurrentDirectoryFor(const std::string& path) {
    std::vector<char> buffer(256);
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) throw SystemError(path, errno);
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

}  // namespace

std::string FullPath(const std::string& path) {
    if (path.empty() || path.front() == '/') return LexicalFullPath(path, "/");
    return LexicalFullPath(path, CurrentDirectoryFor(path));
}

std::string ProgramPath() {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) throw SystemError("/proc/self/exe", errno);
        if (static_cast<std::size_t>(length) < buffer.size()) return std::string(buffer.data(), length);
        buffer.resize(buffer.size() * 2);
    }
}

std::optional<std::string> UnsplitCommandLine() {
    return std::nullopt;
}

}  // namespace platform
