#include <windows.h>

#include <filesystem>

#include "tests/support/other_process.h"

namespace test_support {
namespace {

HANDLE AsHandle(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

// One argument of a command line, in double quotes (the tests pass no
// argument that holds one).
std::wstring Quoted(const std::string& argument) {
    return L"\"" + std::filesystem::u8path(argument).wstring() + L"\"";
}

}  // namespace

OtherProcess::OtherProcess(const std::string& program, const std::vector<std::string>& arguments) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    output_ = reinterpret_cast<std::intptr_t>(readEnd);
    std::wstring commandLine = Quoted(program);
    for (const std::string& argument : arguments) commandLine += L" " + Quoted(argument);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                       &process)) {
        CloseHandle(process.hThread);
        process_ = reinterpret_cast<std::intptr_t>(process.hProcess);
    }
    CloseHandle(writeEnd);
}

OtherProcess::~OtherProcess() {
    Kill();
    if (output_ != -1) CloseHandle(AsHandle(output_));
}

bool OtherProcess::Started() const {
    return process_ != -1;
}

std::string OtherProcess::ReadLine() {
    std::string line;
    char byte = 0;
    DWORD count = 0;
    while (output_ != -1 && ReadFile(AsHandle(output_), &byte, 1, &count, nullptr) && count == 1 &&
           byte != '\n') {
        if (byte != '\r') line += byte;
    }
    return line;
}

void OtherProcess::Kill() {
    if (process_ == -1) return;
    TerminateProcess(AsHandle(process_), 1);
    WaitForSingleObject(AsHandle(process_), INFINITE);
    CloseHandle(AsHandle(process_));
    process_ = -1;
}

}  // namespace test_support
