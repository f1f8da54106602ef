// Where a user's own settings live, and whether a folder takes new files:
// what the start-up needs to choose a settings file the operator can write.
#pragma once

#include <string>

namespace platform {

// The file `fileName` in the folder `appName` under the user's configuration
// folder: $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config
// (the XDG base-directory convention); %APPDATA% on Windows. The empty text
// when none of them is known. Creates nothing.
std::string UserSettingsPath(const std::string& appName, const std::string& fileName);

// Creates the folder that holds `path` and its missing parents (new folders
// readable by the user only). True when that folder exists afterwards.
bool MakeFolderFor(const std::string& path);

// True when a file or folder `path` exists.
bool PathExists(const std::string& path);

// True when `path` leads (through symbolic links) to a regular file: not a
// folder, FIFO, device or socket, which a reader could block on.
bool IsRegularFile(const std::string& path);

// True when the current user may create files in the folder that holds the
// file `path`, as the system decides it (root may on any writable file
// system).
bool FolderTakesNewFilesBeside(const std::string& path);

}  // namespace platform
