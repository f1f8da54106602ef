// The system's text for a system error code, in the form the operator is
// shown.
#pragma once

#include <string>

namespace platform {

// `text` without its trailing blanks, control characters (CR and LF among
// them) and periods.
std::string WithoutTrailingNoise(std::string text);

// The system's text for `errorCode` without its trailing blanks, control
// characters and periods: strerror of an errno value on POSIX, FormatMessage
// of a GetLastError() value (system table, default language, inserts
// ignored) on Windows. A Windows code without a text gives "Error N".
std::string SystemErrorText(int errorCode);

}  // namespace platform
