// The console's events wait for the record on Windows: a child process gets
// a Ctrl-Break or a console close while it holds the signals, and must write
// its record before the event ends it. Without the hold the same event ends
// it before the record, which shows that the event really arrives. Where the
// system sends no Ctrl-Break (Wine without a display), the child delivers it
// as the console does (signal_hold_child_win32.cpp).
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
constexpr DWORD kNoEventSent = 3;                   // the child's word for an event it could not get
constexpr DWORD kOutlivedTheEvent = 5;              // the child's own end after the event

// Runs the child and gives its exit code, or STILL_ACTIVE when it did not
// end within 20 seconds.
DWORD RunChild(const std::string& record, const std::string& after, const char* mode, const char* event) {
    std::wstring commandLine =
        L"\"" + std::filesystem::u8path(KALVANE_SIGNAL_HOLD_CHILD_PATH).wstring() + L"\" \"" +
        std::filesystem::u8path(record).wstring() + L"\" \"" + std::filesystem::u8path(after).wstring() +
        L"\" " + std::filesystem::u8path(mode).wstring() + L" " + std::filesystem::u8path(event).wstring();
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

// Windows ends a process on an event no handler takes with
// STATUS_CONTROL_C_EXIT; Wine's default handler ends it with 0.
bool EndedByTheEvent(DWORD exitCode) {
    return exitCode == kEndedByControlEvent || exitCode == 0;
}

class SignalHoldConsole : public ::testing::TestWithParam<const char*> {};

TEST_P(SignalHoldConsole, EventWaitsForTheRecord) {
    const char* event = GetParam();
    TempDir dir;
    const DWORD unheld = RunChild(dir.File("unheld-record"), dir.File("unheld-after"), "none", event);
    if (unheld == kNoEventSent) GTEST_SKIP() << "this system delivers no console event";
    EXPECT_TRUE(EndedByTheEvent(unheld)) << std::hex << unheld;
    EXPECT_NE(unheld, kOutlivedTheEvent);
    EXPECT_FALSE(Exists(dir.File("unheld-record")));
    EXPECT_FALSE(Exists(dir.File("unheld-after")));

    const DWORD held = RunChild(dir.File("record"), dir.File("after"), "hold", event);
    EXPECT_TRUE(EndedByTheEvent(held)) << std::hex << held;
    EXPECT_TRUE(Exists(dir.File("record")));
    EXPECT_FALSE(Exists(dir.File("after")));
}

INSTANTIATE_TEST_SUITE_P(Events, SignalHoldConsole, ::testing::Values("break", "close"));

}  // namespace
}  // namespace platform
