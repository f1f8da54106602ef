#include "tests/support/piped_process_win32.h"

namespace test_support {

PipedProcess StartPiped(std::wstring commandLine) {
    PipedProcess started;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return started;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    started.output = readEnd;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                       &process)) {
        started.process = process.hProcess;
        started.thread = process.hThread;
    }
    CloseHandle(writeEnd);
    return started;
}

}  // namespace test_support
