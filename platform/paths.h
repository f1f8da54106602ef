// Full paths and the running program's own path.
#pragma once

#include <string>

namespace platform {

// `path` made absolute lexically against the current directory, as the
// platform's full-path function does: "." and ".." are folded, symbolic
// links are not resolved and the file need not exist. The empty text stays
// empty. Paths are the file system's bytes. Throws PlatformError when a
// relative path meets a current directory that no longer exists.
std::string FullPath(const std::string& path);

// The full path of the running program file (/proc/self/exe on Linux).
// Throws PlatformError when the system cannot tell it.
std::string ProgramPath();

#if defined(_WIN32)
// The whole command line the program was started with, program name first,
// as Windows hands it over (unsplit).
std::string CommandLineText();
#endif

}  // namespace platform
