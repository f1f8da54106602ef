// The station shares the window's settings and counter: it hands TMainForm
// the path of the window's program beside it, so that the default settings
// file (kalvane.ini beside the program, or the per-user one) and the
// application title are the window's.
#pragma once

#include <string>

namespace kalvane {

// `stationPath` with its file name up to the first "." replaced by
// "kalvane"; the folder and any extension (".exe") stay. `separators` as in
// platform::kPathSeparators.
std::string WindowProgramPath(const std::string& stationPath, const std::string& separators);

}  // namespace kalvane
