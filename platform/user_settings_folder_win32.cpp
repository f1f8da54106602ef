#include <windows.h>

#include <string>

#include "platform/user_settings_folder.h"

namespace platform {
namespace {

std::string Environment(const char* name) {
    const DWORD needed = GetEnvironmentVariableA(name, nullptr, 0);
    if (needed == 0) return "";
    std::string value(needed, '\0');
    const DWORD length = GetEnvironmentVariableA(name, value.data(), needed);
    value.resize(length < needed ? length : 0);
    return value;
}

std::string FolderOf(const std::string& path) {
    const std::size_t separator = path.find_last_of("\\/:");
    if (separator == std::string::npos) return ".";
    if (path[separator] == ':' || separator == 0) return path.substr(0, separator + 1);
    return path.substr(0, separator);
}

bool IsFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

std::string UserSettingsPath(const std::string& appName, const std::string& fileName) {
    const std::string appData = Environment("APPDATA");
    return appData.empty() ? "" : appData + "\\" + appName + "\\" + fileName;
}

bool MakeFolderFor(const std::string& path) {
    const std::string folder = FolderOf(path);
    if (IsFolder(folder)) return true;
    if (FolderOf(folder) != folder && !MakeFolderFor(folder)) return false;
    return CreateDirectoryA(folder.c_str(), nullptr) != 0 || GetLastError() == ERROR_ALREADY_EXISTS;
}

bool PathExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsRegularFile(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
           (attributes & FILE_ATTRIBUTE_DEVICE) == 0;
}

bool FolderTakesNewFilesBeside(const std::string& path) {
    // Access rights on Windows are lists, not bits: the folder is opened
    // asking for the right to add a file, which the system grants only when
    // its list (and a writable volume) allows it. Nothing is created.
    const HANDLE folder = CreateFileA(FolderOf(path).c_str(), FILE_ADD_FILE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE) return false;
    CloseHandle(folder);
    return true;
}

}  // namespace platform
