/*
 * Starts this test program again, filtered to the one case that holds the device, and picks its
 * answer out of the piped output. Answer reads that pipe, and Kill ends the process and closes its
 * handles; the pipe itself stays open until the destructor.
 */
#include "tests/sim/device_holder_win32.h"

#include <windows.h>

#include <string>

#include "tests/sim/device_holder.h"
#include "tests/support/piped_process_win32.h"

namespace bench_test {
namespace {

HANDLE AsHandle(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

// The other process is this test program, running only the holder's case
// with its standard output going into a pipe.
DeviceHolder::DeviceHolder() {
    wchar_t program[MAX_PATH];
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    // The new process inherits the environment as it is at its start, so the variable is set just
    // before and removed right after.
    SetEnvironmentVariableA(kHolderVariable, "1");
    const test_support::PipedProcess started =
        test_support::StartPiped(L"\"" + std::wstring(program) + L"\" --gtest_filter=" + kHolderTestName);
    SetEnvironmentVariableA(kHolderVariable, nullptr);
    if (started.output != nullptr) answers_ = reinterpret_cast<std::intptr_t>(started.output);
    started_ = started.process != nullptr;
    if (!started_) return;
    process_ = reinterpret_cast<std::intptr_t>(started.process);
    thread_ = reinterpret_cast<std::intptr_t>(started.thread);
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
        // The answer is the one byte after the marker: at "holder:" the size 7 is not above 0 + 7,
        // at "holder:y" 8 is, and 'y' is returned.
        if (at != std::string::npos && output.size() > at + marker.size()) return output.back();
    }
    return '?';
}

void DeviceHolder::Kill() {
    TerminateProcess(AsHandle(process_), 1);
    // Termination is asynchronous, so wait until the process has really ended.
    WaitForSingleObject(AsHandle(process_), INFINITE);
    CloseHandle(AsHandle(process_));
    CloseHandle(AsHandle(thread_));
    started_ = false;
}

}  // namespace bench_test
