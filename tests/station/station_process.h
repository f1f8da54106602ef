// Runs the kalvane-station program under test as its own process, in the
// current folder, and gives its exit code and what it wrote.
#pragma once

#include <string>
#include <vector>

namespace kalvane {

struct StationRun {
    int exitCode = -1;
    std::string out;
    std::string err;
    std::vector<std::string> OutLines() const;
    std::vector<std::string> ErrLines() const;
};

// `arguments` as a shell (or cmd.exe) takes them, after the program name.
// `withDriver` false: the program finds no D2XX library.
StationRun RunStation(const std::string& arguments, bool withDriver = true);

}  // namespace kalvane
