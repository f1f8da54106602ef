// Names derived from the running program's own path: the default settings
// file, the application title, and the text of an error report.
#pragma once

#include <string>

// The default settings path for `programPath`: the part from the last "."
// that stands after the last of `separators` (platform::kPathSeparators for
// the running platform) is replaced by ".ini"; a file
// name without such a "." gets ".ini" appended.
std::string SettingsPathForProgram(const std::string& programPath, const std::string& separators);

// The application title: the file name of `programPath` without its folder
// (the part after the last of `separators`) and without everything from its
// first "." on, every byte after the first with A to Z lowered to a to z. Only
// ASCII letters change, so the title is the same for a UTF-8 and a code page
// 1250 path.
std::string ApplicationTitle(const std::string& programPath, const std::string& separators);

// The text of the report of an error that escaped an event handler:
// `message` followed by "." when it is not empty and its last byte is above
// "." (46).
std::string EscapedErrorText(const std::string& message);
