#include "tests/station/station_process.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/wide_text_win32.h"
#else
#include <sys/wait.h>
#endif

#include <cstdlib>
#include <mutex>
#include <sstream>

#include "tests/support/temp_dir.h"

namespace kalvane {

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

#ifdef _WIN32
HANDLE InheritableFile(const std::string& path) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(platform::WidePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Runs `commandLine` with its standard output and error in the two files
// and no input; its exit code, or -1 (with the reason in the error file)
// when it did not start.
int RunWithOutputsInFiles(const std::string& commandLine, const std::string& outPath,
                          const std::string& errPath) {
    // The files are inheritable only between their opening and their
    // closing here: one start at a time, so that a station started by
    // another thread never inherits (and holds open) this one's files.
    static std::mutex starting;
    std::unique_lock<std::mutex> oneStart(starting);
    const HANDLE out = InheritableFile(outPath);
    const HANDLE err = InheritableFile(errPath);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = INVALID_HANDLE_VALUE;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    std::wstring line = platform::WidePath(commandLine);
    // Wine now and then refuses a start with ERROR_INTERNAL_ERROR (about
    // one in a few hundred under load); no process exists then, so the start
    // is tried again, and any other failure is reported at once.
    bool started = false;
    DWORD startError = ERROR_SUCCESS;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        if (attempt > 0) Sleep(100);
        started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                                 &process) != FALSE;
        startError = GetLastError();
        if (!started && startError != ERROR_INTERNAL_ERROR) break;
    }
    CloseHandle(out);
    CloseHandle(err);
    oneStart.unlock();
    if (!started) {
        test_support::WriteFile(errPath, "cannot start the station: error " + std::to_string(startError));
        return -1;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(exitCode);
}
#endif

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
    // Started straight, with its output going into the two files: no
    // cmd.exe between the test and the station, so what the station wrote
    // and its exit code are all there is.
    StationRun run;
    run.exitCode = RunWithOutputsInFiles("\"" + program + "\" " + arguments, outPath, errPath);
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
