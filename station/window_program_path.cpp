/*
 * Derives the path of one program from that of another in the same folder.
 */
#include "station/window_program_path.h"

namespace kalvane {

std::string WindowProgramPath(const std::string& stationPath, const std::string& separators) {
    const std::size_t lastSeparator = stationPath.find_last_of(separators);
    const std::size_t nameStart = lastSeparator == std::string::npos ? 0 : lastSeparator + 1;
    // Starts at the file name, so a dot in a folder is not taken.
    const std::size_t dot = stationPath.find('.', nameStart);
    const std::string extension = dot == std::string::npos ? "" : stationPath.substr(dot);
    return stationPath.substr(0, nameStart) + "kalvane" + extension;
}

}  // namespace kalvane
