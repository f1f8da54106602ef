// Full paths, the running program's own path and its command line. Paths
// are UTF-8 on every platform; the Windows twin speaks UTF-16 to the system.
#pragma once

#include <optional>
#include <string>

namespace platform {

// The characters that end a folder in a path: "/" on POSIX, "\\:" (backslash
// and drive colon) on Windows.
extern const char kPathSeparators[];

// `path` made absolute lexically against the current directory, as the
// platform's full-path function does: "." and ".." are folded, symbolic
// links are not resolved and the file need not exist. The empty text stays
// empty. Throws PlatformError("<path>: <system text>") when a relative path
// meets a current directory that no longer exists (POSIX) or the system
// cannot make the path full (Windows).
std::string FullPath(const std::string& path);

// The full path of the running program file (/proc/self/exe on Linux,
// GetModuleFileNameW on Windows). Throws PlatformError("<what was asked>:
// <system text>") when the system cannot tell it.
std::string ProgramPath();

// The whole command line the program was started with, program name first
// and unsplit, where the system hands it over that way (Windows); nullopt
// where the system has already split it into the arguments of main (POSIX).
std::optional<std::string> UnsplitCommandLine();

}  // namespace platform
