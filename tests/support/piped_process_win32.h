// A child process started on Windows with its standard output going into a
// pipe that this process reads (its standard error is this process's): the
// start that the tests' other processes share.
#pragma once

#include <windows.h>

#include <string>

namespace test_support {

struct PipedProcess {
    HANDLE output = nullptr;   // the pipe's read end; null when there is no pipe
    HANDLE process = nullptr;  // null when it did not start
    HANDLE thread = nullptr;
};

// Starts `commandLine` (a program and its arguments, quoted as the child's
// runtime parses them) with the handles this process lets children inherit.
PipedProcess StartPiped(std::wstring commandLine);

}  // namespace test_support
