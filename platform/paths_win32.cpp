#include <windows.h>

#include <string>

#include "platform/paths.h"
#include "platform/platform_error.h"

namespace platform {

std::string FullPath(const std::string& path) {
    if (path.empty()) return path;
    const DWORD needed = GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) throw PlatformError("Cannot make a full path of " + path);
    std::string full(needed, '\0');
    const DWORD length = GetFullPathNameA(path.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) throw PlatformError("Cannot make a full path of " + path);
    full.resize(length);
    return full;
}

std::string ProgramPath() {
    std::string path(MAX_PATH, '\0');
    for (;;) {
        const DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) throw PlatformError("Cannot find the program's own path");
        // A full buffer means the path was cut short.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::string CommandLineText() { return GetCommandLineA(); }

}  // namespace platform
