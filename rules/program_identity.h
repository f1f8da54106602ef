// Names derived from the running program's own path: the default settings
// file, the application title, and the text of an error report.
#pragma once

#include <string>

namespace kalvane {

// The default settings path for `programPath`: the part from the last "."
// that stands after the last of `separators` (platform::kPathSeparators for
// the running platform) is replaced by ".ini"; a file
// name without such a "." gets ".ini" appended.
std::string SettingsPathForProgram(const std::string& programPath, const std::string& separators);

// The settings file when no "-I" names one: the file beside the program
// (`besideProgram`, from SettingsPathForProgram) wherever that can work, that
// is when it exists or its folder takes new files. Otherwise the per-user
// file `perUserPath`, so that an operator who cannot write the program's
// folder (an installed program) can still store the counter and close the
// window; when no per-user file is known, the file beside the program.
std::string DefaultSettingsPath(const std::string& besideProgram, bool besideProgramExists,
                                bool programFolderTakesNewFiles, const std::string& perUserPath);

// The application title: the file name of `programPath` (code page 1250)
// without its folder (the part after the last of `separators`) and without
// everything from its first "." on, every character after the first in lower
// case (ToLowerCp1250).
std::string ApplicationTitle(const std::string& programPath, const std::string& separators);

// The text of the report of an error that escaped an event handler:
// `message` followed by "." when it is not empty and its last byte is above
// "." (46).
std::string EscapedErrorText(const std::string& message);

}  // namespace kalvane
