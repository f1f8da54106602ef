// A full disk for the tests of what the record does when space runs out: a
// small file system of the test's own (tmpfs), mounted in a child process's
// private mount namespace, so that the machine's disks are never filled and
// nothing outside the child sees the mount. POSIX only: on Windows there is
// no such file system to make.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace test_support {

// What RunOnSmallFileSystem gives when the system lets the test mount no
// file system (no root, no user namespaces); the test then skips.
inline constexpr int kNoSmallFileSystem = 77;

// Forks a child that mounts a tmpfs of `bytes` bytes and at most `files`
// files (folders included) on a new folder and runs `body` with that folder.
// \retval body's value  the child's exit code (body reports its failures on
//                       stderr and gives non-zero)
// \retval kNoSmallFileSystem when nothing could be mounted
// \retval -1            the child did not exit (it crashed)
int RunOnSmallFileSystem(std::size_t bytes, std::size_t files,
                         const std::function<int(const std::string&)>& body);

// Fills the file system of `folder` with a file named `name` until it takes
// no byte more. False when the fill stopped on anything but ENOSPC.
bool FillFileSystem(const std::string& folder, const std::string& name = "filler");

}  // namespace test_support
