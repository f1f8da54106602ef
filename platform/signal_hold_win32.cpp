#include <windows.h>

#include <mutex>

#include "platform/signal_hold.h"

namespace platform {
namespace {

struct Holds {
    std::mutex mutex;
    int count = 0;
    bool registered = false;
    // Set while no hold lives; a console event waits for it.
    HANDLE released = CreateEventW(nullptr, TRUE, TRUE, nullptr);
};

Holds& TheHolds() {
    static Holds holds;
    return holds;
}

// Runs on a thread of its own for each console event: waits while a hold
// lives, then lets the next handler take the event as it would have.
BOOL WINAPI WaitForTheRecord(DWORD /*event*/) {
    WaitForSingleObject(TheHolds().released, INFINITE);
    return FALSE;
}

}  // namespace

SignalHold::SignalHold() {
    Holds& holds = TheHolds();
    const std::lock_guard<std::mutex> guard(holds.mutex);
    if (!holds.registered) holds.registered = SetConsoleCtrlHandler(WaitForTheRecord, TRUE) != FALSE;
    if (holds.count++ == 0) ResetEvent(holds.released);
}

SignalHold::~SignalHold() {
    Holds& holds = TheHolds();
    const std::lock_guard<std::mutex> guard(holds.mutex);
    if (--holds.count == 0) SetEvent(holds.released);
}

}  // namespace platform
