#include "tests/station/station_process.h"

#include <cstdlib>
#include <sstream>

#include "tests/support/temp_dir.h"

namespace kalvane {
#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace {

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

std::vector<std::string> StationRun::OutLines() const {
    return LinesOf(out);
}

std::vector<std::string> StationRun::ErrLines() const {
    return LinesOf(err);
}

StationRun RunStation(const std::string& arguments, bool withDriver) {
    test_support::TempDir outputs;
    const std::string outPath = outputs.File("out.txt");
    const std::string errPath = outputs.File("err.txt");
#ifdef _WIN32
    // The copy beside the bench's ftd2xx.dll finds it; the one in bin/ finds none.
    const std::string program = withDriver ? KALVANE_STATION_BESIDE_BENCH : KALVANE_STATION_PROGRAM;
    // cmd.exe drops the outermost quotes of the whole line.
    const std::string command =
        "\"\"" + program + "\" " + arguments + " >\"" + outPath + "\" 2>\"" + errPath + "\"\"";
    const int status = std::system(command.c_str());
    StationRun run;
    run.exitCode = status;
#else
    const std::string environment = withDriver ? "" : "LD_LIBRARY_PATH=/nonexistent ";
    const std::string command = environment + "'" + std::string(KALVANE_STATION_PROGRAM) + "' " + arguments +
                                " >'" + outPath + "' 2>'" + errPath + "'";
    const int status = std::system(command.c_str());
    StationRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    run.out = test_support::ReadFile(outPath);
    run.err = test_support::ReadFile(errPath);
    return run;
}

}  // namespace kalvane
