/*
 * Derives the settings path and the title from the program's path, and completes error texts, by
 * text operations alone.
 */
#include "rules/program_identity.h"

#include "rules/cp1250_case.h"

namespace kalvane {

namespace {

// Position of the first byte of the file name in `path`.
std::size_t FileNameStart(const std::string& path, const std::string& separators) {
    const std::size_t separator = path.find_last_of(separators);
    return separator == std::string::npos ? 0 : separator + 1;
}

}  // namespace

std::string SettingsPathForProgram(const std::string& programPath, const std::string& separators) {
    const std::size_t dot = programPath.rfind('.');
    // A dot in a folder name does not count: with "/" as separator, "/opt/v1.2/tool" gives
    // "/opt/v1.2/tool.ini".
    if (dot == std::string::npos || dot < FileNameStart(programPath, separators)) return programPath + ".ini";
    return programPath.substr(0, dot) + ".ini";
}

std::string DefaultSettingsPath(const std::string& besideProgram, bool besideProgramExists,
                                bool programFolderTakesNewFiles, const std::string& perUserPath) {
    if (besideProgramExists || programFolderTakesNewFiles || perUserPath.empty()) return besideProgram;
    return perUserPath;
}

std::string ApplicationTitle(const std::string& programPath, const std::string& separators) {
    std::string name = programPath.substr(FileNameStart(programPath, separators));
    // The first dot counts here, the last one in SettingsPathForProgram: "TOOL.v2.exe" has the
    // title "Tool" but the settings file "TOOL.v2.ini".
    const std::size_t dot = name.find('.');
    if (dot != std::string::npos) name.erase(dot);
    if (name.size() > 1) name = name.front() + ToLowerCp1250(name.substr(1));
    return name;
}

std::string EscapedErrorText(const std::string& message) {
    // Compared unsigned, so letters from 0x80 up also get the dot. A closing "!" (33) gets none.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
    return message;
}

}  // namespace kalvane
