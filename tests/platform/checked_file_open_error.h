// What opening a path as a checked library file raises.
#pragma once

#include <string>

#include "platform/checked_file.h"
#include "platform/platform_error.h"

namespace platform {

// The text of the PlatformError that opening `path` raises, or "opened".
inline std::string OpenError(const std::string& path) {
    try {
        CheckedLibraryFile file(path);
    } catch (const PlatformError& error) {
        return error.what();
    }
    return "opened";
}

}  // namespace platform
