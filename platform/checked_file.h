// A file that is checked before it is loaded as a library: the library
// loaded is the very file that was read, not whatever a search path finds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dynamic_library.h"

namespace platform {

class CheckedLibraryFile {
public:
    // Opens `path` for reading without ever blocking in the open (a FIFO
    // at the path does not hang the caller). Throws PlatformError("File not
    // found") for a missing file, and PlatformError("<path>: <system text>")
    // when it cannot be opened otherwise or is no regular file: the text for
    // EISDIR for a folder, for EINVAL for anything else (a FIFO, a device, a
    // socket). On Windows nobody may write, rename or delete the file while
    // this object holds it.
    explicit CheckedLibraryFile(const std::string& path);
    ~CheckedLibraryFile();
    CheckedLibraryFile(const CheckedLibraryFile&) = delete;
    CheckedLibraryFile& operator=(const CheckedLibraryFile&) = delete;

    // The file's size in bytes. Throws PlatformError("<path>: <system text>")
    // on failure.
    std::uint64_t Size() const;

    // The whole contents, read through the open file. Throws
    // PlatformError("<path>: <system text>") on failure or when fewer bytes
    // than Size() could be read.
    std::vector<unsigned char> ReadAll() const;

    // Loads `checkedContents` — what ReadAll() gave and the caller checked —
    // as the library, so that nothing but the checked bytes is ever loaded,
    // even when the file is replaced or written in place after the check.
    // On Linux the bytes go into a sealed anonymous memory file that is
    // loaded through /proc/self/fd/N; on Windows the checked full path is
    // loaded while the file is held open without write sharing. Returns
    // nullptr when the bytes cannot be loaded as a library.
    ModuleHandle LoadAsLibrary(const std::vector<unsigned char>& checkedContents) const;

private:
    std::string path_;
    // The open file: a file descriptor on POSIX, a HANDLE on Windows.
    std::intptr_t file_ = -1;
};

}  // namespace platform
