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
    // Opens `path` for reading. Throws PlatformError with the system's text
    // when it cannot be opened ("File not found" for a missing file).
    explicit CheckedLibraryFile(const std::string& path);
    ~CheckedLibraryFile();
    CheckedLibraryFile(const CheckedLibraryFile&) = delete;
    CheckedLibraryFile& operator=(const CheckedLibraryFile&) = delete;

    // The file's size in bytes. Throws PlatformError on failure.
    std::uint64_t Size() const;

    // The whole contents, read through the open file. Throws PlatformError
    // on failure or when fewer bytes than Size() could be read.
    std::vector<unsigned char> ReadAll() const;

    // Loads the opened file itself as a library (on Linux through
    // /proc/self/fd/N of the open descriptor; on Windows by the checked full
    // path while the file is held open without write sharing). Returns
    // nullptr when it cannot be loaded.
    ModuleHandle LoadAsLibrary() const;

private:
    std::string path_;
    int fd_ = -1;
};

}  // namespace platform
