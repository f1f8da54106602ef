#include <windows.h>

#include <filesystem>

#include "tests/support/other_process.h"
#include "tests/support/piped_process_win32.h"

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
    std::wstring commandLine = Quoted(program);
    for (const std::string& argument : arguments) commandLine += L" " + Quoted(argument);
    const PipedProcess started = StartPiped(std::move(commandLine));
    if (started.output != nullptr) output_ = reinterpret_cast<std::intptr_t>(started.output);
    if (started.process != nullptr) {
        CloseHandle(started.thread);
        process_ = reinterpret_cast<std::intptr_t>(started.process);
    }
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

bool OtherProcess::Silent(std::chrono::milliseconds time) {
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(time.count());
    do {
        DWORD available = 0;
        if (output_ == -1 || !PeekNamedPipe(AsHandle(output_), nullptr, 0, nullptr, &available, nullptr) ||
            available != 0) {
            return false;
        }
        Sleep(10);
    } while (GetTickCount64() < deadline);
    return true;
}

void OtherProcess::Kill() {
    if (process_ == -1) return;
    TerminateProcess(AsHandle(process_), 1);
    WaitForSingleObject(AsHandle(process_), INFINITE);
    CloseHandle(AsHandle(process_));
    process_ = -1;
}

}  // namespace test_support
