#include <algorithm>

#include "platform/checked_file.h"
#include "platform/paths.h"
#include "platform/platform_error.h"
#include "platform/wide_text_win32.h"

namespace platform {
namespace {

HANDLE AsHandle(std::intptr_t file) {
    return reinterpret_cast<HANDLE>(file);
}

}  // namespace

CheckedLibraryFile::CheckedLibraryFile(const std::string& path) : path_(path) {
    // Read sharing only: while this handle is open, nobody can open the file
    // for writing, rename it or delete it, so the bytes that are checked are
    // the bytes the loader maps.
    const HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) throw PlatformError("File not found");
        throw SystemError(path, static_cast<int>(error));
    }
    file_ = reinterpret_cast<std::intptr_t>(file);
}

CheckedLibraryFile::~CheckedLibraryFile() {
    CloseHandle(AsHandle(file_));
}

std::uint64_t CheckedLibraryFile::Size() const {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(AsHandle(file_), &size)) throw SystemError(path_, static_cast<int>(GetLastError()));
    return static_cast<std::uint64_t>(size.QuadPart);
}

std::vector<unsigned char> CheckedLibraryFile::ReadAll() const {
    std::vector<unsigned char> contents(Size());
    std::size_t done = 0;
    while (done < contents.size()) {
        // Each read names its offset, as pread does on POSIX.
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(done & 0xFFFFFFFFu);
        at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(done) >> 32);
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(contents.size() - done, 1u << 30));
        DWORD count = 0;
        if (!ReadFile(AsHandle(file_), contents.data() + done, wanted, &count, &at)) {
            const DWORD error = GetLastError();
            if (error != ERROR_HANDLE_EOF) throw SystemError(path_, static_cast<int>(error));
        }
        if (count == 0) throw PlatformError(path_ + ": Read beyond end of file");
        done += count;
    }
    return contents;
}

ModuleHandle CheckedLibraryFile::LoadAsLibrary(const std::vector<unsigned char>&) const {
    // The handle held since the check keeps the file as it was read, so the
    // file at the checked full path holds the checked bytes. The library's
    // own dependencies are looked up in its folder and the system's, which
    // takes a full path.
    std::string fullPath;
    try {
        fullPath = FullPath(path_);
    } catch (const PlatformError&) {
        return nullptr;
    }
    return LoadLibraryExW(WidePath(fullPath).c_str(), nullptr,
                          LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
}

}  // namespace platform
