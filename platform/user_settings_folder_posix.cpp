#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/user_settings_folder.h"

namespace platform {
namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string HomeFolder() {
    std::string home = Environment("HOME");
    if (!home.empty() && home.front() == '/') return home;
    const passwd* entry = getpwuid(getuid());
    return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

std::string ConfigFolder() {
    // A relative $XDG_CONFIG_HOME is invalid by the convention and ignored.
    std::string configHome = Environment("XDG_CONFIG_HOME");
    if (!configHome.empty() && configHome.front() == '/') return configHome;
    const std::string home = HomeFolder();
    return home.empty() ? "" : home + "/.config";
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string UserSettingsPath(const std::string& appName, const std::string& fileName) {
    const std::string folder = ConfigFolder();
    return folder.empty() ? "" : folder + "/" + appName + "/" + fileName;
}

bool MakeFolderFor(const std::string& path) {
    const std::string folder = FolderOf(path);
    struct stat status {};
    if (stat(folder.c_str(), &status) == 0) return S_ISDIR(status.st_mode);
    if (folder != "/" && folder != "." && !MakeFolderFor(folder)) return false;
    return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

bool PathExists(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0;
}

bool IsRegularFile(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool FolderTakesNewFilesBeside(const std::string& path) {
    return access(FolderOf(path).c_str(), W_OK | X_OK) == 0;
}

}  // namespace platform
