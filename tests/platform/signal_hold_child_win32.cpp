// A program that sends its own console a Ctrl-Break while it holds the
// signals (or not), waits long enough for the event to end it were it not
// held, and writes its record; it writes a second file if it outlives the
// hold. Its console should be its own (the test starts it with one).
//
// Usage: signal_hold_child <record file> <after file> hold|none
#include <windows.h>

#include <cstring>
#include <fstream>
#include <optional>

#include "platform/signal_hold.h"

// What it ends with when the system would not send the event.
constexpr int kNoEventSent = 3;

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    AllocConsole();  // fails, harmlessly, where it has a console already
    std::optional<platform::SignalHold> hold;
    if (std::strcmp(argv[3], "hold") == 0) hold.emplace();
    if (!GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0)) return kNoEventSent;
    Sleep(1000);
    std::ofstream(argv[1]) << "recorded";
    hold.reset();
    Sleep(3000);  // the event ends it meanwhile
    std::ofstream(argv[2]) << "after";
    return 0;
}
