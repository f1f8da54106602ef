#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/link_target.h"

namespace platform {

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool FollowSymbolicLinks(std::string& path) {
    for (int hop = 0; hop < 40; ++hop) {
        char target[PATH_MAX];
        const ssize_t length = readlink(path.c_str(), target, sizeof target);
        if (length < 0) return errno == EINVAL || errno == ENOENT;  // no link (any more)
        if (static_cast<std::size_t>(length) == sizeof target) return false;
        std::string next(target, static_cast<std::size_t>(length));
        path = next.front() == '/' ? next : FolderOf(path).append("/").append(next);
    }
    return false;
}

}  // namespace platform
