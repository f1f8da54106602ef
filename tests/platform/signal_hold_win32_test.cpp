// The console's events wait for the record on Windows: a child process with
// a console of its own sends it a Ctrl-Break while it holds the signals, and
// must write its record before the event ends it as the system ends it
// (STATUS_CONTROL_C_EXIT). Without the hold the same event ends it before
// the record, which shows that the event really arrives. Wine (8, without a
// display) sends no console event at all: GenerateConsoleCtrlEvent fails
// there, and the case skips.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace platform {
namespace {

using test_support::Exists;
using test_support::TempDir;

constexpr DWORD kEndedByControlEvent = 0xC000013A;  // STATUS_CONTROL_C_EXIT
constexpr DWORD kNoEventSent = 3;                   // the child's word for a failed send

// Runs the child with a console of its own and gives its exit code, or
// STILL_ACTIVE when it did not end within 20 seconds.
DWORD RunChild(const std::string& record, const std::string& after, const char* mode) {
    std::wstring commandLine = L"\"" + std::filesystem::u8path(KALVANE_SIGNAL_HOLD_CHILD_PATH).wstring() +
                               L"\" \"" + std::filesystem::u8path(record).wstring() + L"\" \"" +
                               std::filesystem::u8path(after).wstring() + L"\" " +
                               std::filesystem::u8path(mode).wstring();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &process)) {
        return GetLastError();
    }
    DWORD exitCode = STILL_ACTIVE;
    if (WaitForSingleObject(process.hProcess, 20000) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &exitCode);
    else
        TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return exitCode;
}

TEST(SignalHold, AConsoleEventWaitsForTheRecord) {
    TempDir dir;
    const DWORD unheld = RunChild(dir.File("unheld-record"), dir.File("unheld-after"), "none");
    if (unheld == kNoEventSent)
        GTEST_SKIP() << "this system sends no console event (GenerateConsoleCtrlEvent)";
    if (unheld == 0 && Exists(dir.File("unheld-after")))
        GTEST_SKIP() << "this system delivered no console event to the child";
    EXPECT_EQ(unheld, kEndedByControlEvent);
    EXPECT_FALSE(Exists(dir.File("unheld-record")));

    EXPECT_EQ(RunChild(dir.File("record"), dir.File("after"), "hold"), kEndedByControlEvent);
    EXPECT_TRUE(Exists(dir.File("record")));
    EXPECT_FALSE(Exists(dir.File("after")));
}

}  // namespace
}  // namespace platform
