// Where a path of the POSIX file system really leads: the folder part of a
// path, and the file a chain of symbolic links ends in. The settings store
// and the settings lock both work on the link's final target, so that every
// front that reaches one file through any link shares its store and lock.
#pragma once

#include <string>

namespace platform {

// The folder part of `path`: "." for a bare name, "/" for a file in the root.
std::string FolderOf(const std::string& path);

// Follows `path` through its chain of symbolic links to the file it ends in,
// which need not exist; a relative link is taken from its own folder. False
// for a chain that is too long (40 links) or a link that cannot be read.
bool FollowSymbolicLinks(std::string& path);

}  // namespace platform
