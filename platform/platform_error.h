// The one exception type of the platform layer. Its message is the text the
// operator sees, in one shape on every platform: "<file>: <system text>",
// except where the system fixes the text itself. Raised by:
// - WriteProfileString: "Unable to write to <file>" (fixed text);
// - CheckedLibraryFile (opening, Size, ReadAll): "File not found" (fixed
//   text) for a missing file, else "<file>: <system text>";
// - FullPath: "<path>: <system text>" when the current directory is gone
//   (POSIX) or the system cannot make the path full (Windows);
// - ProgramPath: "<what was asked>: <system text>";
// - Cp1250ToUtf8 and Utf8ToCp1250 on POSIX: "No conversion from <code> to
//   <code>" when the C library lacks a converter (a broken installation).
// The system lets the first two escape an event handler; the others occur
// at start-up or not at all on a sound installation.
// Every failure that a caller handles is a Status instead (status.h).
#pragma once

#include <stdexcept>
#include <string>

namespace platform {

class PlatformError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The error of a failed system call about `context` (a file name, or what
// was asked): "<context>: <system text>", the text being SystemErrorText of
// `errorCode`, an errno value on POSIX and a GetLastError() value on Windows.
// Every such message is formed here; each twin (system_error_text_posix.cpp,
// system_error_text_win32.cpp) defines it beside its system text.
PlatformError SystemError(const std::string& context, int errorCode);

}  // namespace platform
