// The users of a production line as the POSIX root-only tests act them out:
// the owner of the line's files, the line's group, and operators who are
// neither. None needs to exist on the machine.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace platform {

constexpr uid_t kOwner = 4321;
constexpr gid_t kLineGroup = 5000;
constexpr uid_t kOperator = 1234;

// Writes `contents` to `path` and gives the file to kOwner and the line
// group with `mode`; false when root could not. The operator reaches it only
// as `mode` lets others.
inline bool WriteLineFile(const std::string& path, const std::string& contents, mode_t mode) {
    test_support::WriteFile(path, contents);
    return chown(path.c_str(), kOwner, kLineGroup) == 0 && chmod(path.c_str(), mode) == 0;
}

}  // namespace platform
