#include <string>

#include "platform/paths.h"
#include "platform/platform_error.h"
#include "platform/wide_text_win32.h"

namespace platform {

const char kPathSeparators[] = "\\:";

std::string FullPath(const std::string& path) {
    if (path.empty()) return path;
    const std::wstring wide = WidePath(path);
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) throw SystemError(path, static_cast<int>(GetLastError()));
        // Too small a buffer: the length needed, counting the NUL.
        if (length < full.size()) {
            full.resize(length);
            return Utf8Path(full);
        }
        full.resize(length);
    }
}

std::string ProgramPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) throw SystemError("GetModuleFileName", static_cast<int>(GetLastError()));
        // A full buffer means the path was cut short.
        if (length < path.size()) {
            path.resize(length);
            return Utf8Path(path);
        }
        path.resize(path.size() * 2);
    }
}

std::optional<std::string> UnsplitCommandLine() {
    return Utf8Path(GetCommandLineW());
}

}  // namespace platform
