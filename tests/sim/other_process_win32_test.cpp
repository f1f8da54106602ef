// A device opened by another process counts as open while that process
// runs, and no longer once it has ended without closing it. The other
// process is this test program again, running only the holder below.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/sim/bench_fixture.h"

namespace bench_test {
namespace {

constexpr char kHolderVariable[] = "KALVANE_TEST_HOLD_FIRST_DEVICE";

// Run in the other process only: opens the first device of the bench that
// FTDI_BENCH names, says so on standard output and waits to be killed.
TEST(OtherProcess, HoldsTheFirstDevice) {
    if (std::getenv(kHolderVariable) == nullptr) GTEST_SKIP() << "runs only as the other process";
    FT_HANDLE handle = nullptr;
    std::fputs(D2xx().FT_Open(0, &handle) == FT_OK ? "holder:y" : "holder:n", stdout);
    std::fflush(stdout);
    Sleep(INFINITE);
}

// The holder process, its standard output read through a pipe.
class Holder {
public:
    Holder() {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE writeEnd = nullptr;
        if (!CreatePipe(&readEnd_, &writeEnd, &inherit, 0)) return;
        SetHandleInformation(readEnd_, HANDLE_FLAG_INHERIT, 0);
        wchar_t program[MAX_PATH];
        GetModuleFileNameW(nullptr, program, MAX_PATH);
        std::wstring commandLine =
            L"\"" + std::wstring(program) + L"\" --gtest_filter=OtherProcess.HoldsTheFirstDevice";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = writeEnd;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        SetEnvironmentVariableA(kHolderVariable, "1");
        started_ = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                  &startup, &process_) != 0;
        SetEnvironmentVariableA(kHolderVariable, nullptr);
        CloseHandle(writeEnd);
    }
    ~Holder() {
        if (started_) Kill();
        CloseHandle(readEnd_);
    }

    // What the holder said once it tried to open the device: 'y' when it
    // opened it.
    char Answer() {
        if (!started_) return '?';
        // The test program's banner comes first.
        const std::string marker = "holder:";
        std::string output;
        char byte = 0;
        DWORD count = 0;
        while (ReadFile(readEnd_, &byte, 1, &count, nullptr) && count == 1) {
            output += byte;
            const std::size_t at = output.find(marker);
            if (at != std::string::npos && output.size() > at + marker.size()) return output.back();
        }
        return '?';
    }

    // Ends the holder without letting it close anything, and waits for it.
    void Kill() {
        TerminateProcess(process_.hProcess, 1);
        WaitForSingleObject(process_.hProcess, INFINITE);
        CloseHandle(process_.hProcess);
        CloseHandle(process_.hThread);
        started_ = false;
    }

private:
    HANDLE readEnd_ = nullptr;
    PROCESS_INFORMATION process_{};
    bool started_ = false;
};

using DevicesTest = BenchTest;

TEST_F(DevicesTest, AnotherProcessHoldsTheDeviceUntilItEnds) {
    Attach();
    Holder holder;
    ASSERT_EQ(holder.Answer(), 'y');
    EXPECT_EQ(bench->OpenHandleCount(), 1u);
    FT_HANDLE handle = nullptr;
    EXPECT_EQ(D2xx().FT_Open(0, &handle), FT_DEVICE_NOT_OPENED);

    holder.Kill();
    EXPECT_EQ(bench->OpenHandleCount(), 0u) << "the dead process's handle does not count";
    ASSERT_EQ(D2xx().FT_Open(0, &handle), FT_OK);
    EXPECT_EQ(bench->OpenHandleCount(), 1u);
    D2xx().FT_Close(handle);
}

}  // namespace
}  // namespace bench_test
