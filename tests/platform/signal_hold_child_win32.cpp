// A program that gets a console event while it holds the signals (or not),
// waits long enough for the event to end it were it not held, and writes its
// record; it writes a second file if it outlives the hold.
//
// The event: a Ctrl-Break sent to its own console (it makes one if it has
// none), or a console close. Where the system sends no Ctrl-Break (Wine
// without a display), and always for the close, the event is delivered as
// the console delivers it: a new thread in the process runs the system's
// CtrlRoutine with the event, which calls the registered handlers in turn
// and, when none takes the event, ends the process.
//
// Usage: signal_hold_child <record file> <after file> hold|none break|close
#include <windows.h>

#include <cstring>
#include <fstream>
#include <optional>

#include "platform/signal_hold.h"

namespace {

// What it ends with when no event could be delivered, and when it outlived
// the event.
constexpr int kNoEventSent = 3;
constexpr int kOutlivedTheEvent = 5;

bool DeliverAsTheConsole(DWORD event) {
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    const auto ctrlRoutine = reinterpret_cast<LPTHREAD_START_ROUTINE>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "CtrlRoutine")));
    if (ctrlRoutine == nullptr) return false;
    const HANDLE thread = CreateThread(nullptr, 0, ctrlRoutine,
                                       reinterpret_cast<void*>(static_cast<DWORD_PTR>(event)), 0, nullptr);
    if (thread == nullptr) return false;
    CloseHandle(thread);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    AllocConsole();  // fails, harmlessly, where it has a console already
    std::optional<platform::SignalHold> hold;
    if (std::strcmp(argv[3], "hold") == 0) hold.emplace();
    const bool sent = std::strcmp(argv[4], "break") == 0 ? GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0) ||
                                                               DeliverAsTheConsole(CTRL_BREAK_EVENT)
                                                         : DeliverAsTheConsole(CTRL_CLOSE_EVENT);
    if (!sent) return kNoEventSent;
    Sleep(1000);
    std::ofstream(argv[1]) << "recorded";
    hold.reset();
    Sleep(3000);  // the event ends it meanwhile
    std::ofstream(argv[2]) << "after";
    return kOutlivedTheEvent;
}
