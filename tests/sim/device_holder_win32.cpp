#include "tests/sim/device_holder_win32.h"

#include <windows.h>

#include <string>

#include "tests/sim/device_holder.h"

namespace bench_test {
namespace {

HANDLE AsHandle(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

// The other process is this test program, running only the holder's case
// with its standard output going into a pipe.
DeviceHolder::DeviceHolder() {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    answers_ = reinterpret_cast<std::intptr_t>(readEnd);
    wchar_t program[MAX_PATH];
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring commandLine = L"\"" + std::wstring(program) + L"\" --gtest_filter=" + kHolderTestName;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    SetEnvironmentVariableA(kHolderVariable, "1");
    started_ = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                              &startup, &process) != 0;
    SetEnvironmentVariableA(kHolderVariable, nullptr);
    CloseHandle(writeEnd);
    if (!started_) return;
    process_ = reinterpret_cast<std::intptr_t>(process.hProcess);
    thread_ = reinterpret_cast<std::intptr_t>(process.hThread);
}

DeviceHolder::~DeviceHolder() {
    if (started_) Kill();
    if (answers_ != -1) CloseHandle(AsHandle(answers_));
}

char DeviceHolder::Answer() {
    if (!started_) return '?';
    // The test program's banner comes first.
    const std::string marker = kHolderAnswerMarker;
    std::string output;
    char byte = 0;
    DWORD count = 0;
    while (ReadFile(AsHandle(answers_), &byte, 1, &count, nullptr) && count == 1) {
        output += byte;
        const std::size_t at = output.find(marker);
        if (at != std::string::npos && output.size() > at + marker.size()) return output.back();
    }
    return '?';
}

void DeviceHolder::Kill() {
    TerminateProcess(AsHandle(process_), 1);
    WaitForSingleObject(AsHandle(process_), INFINITE);
    CloseHandle(AsHandle(process_));
    CloseHandle(AsHandle(thread_));
    started_ = false;
}

}  // namespace bench_test
