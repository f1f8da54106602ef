#include <pthread.h>
#include <signal.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>

#include "platform/signal_hold.h"

namespace platform {
namespace {

constexpr std::array<int, 3> kHeldSignals{SIGTERM, SIGINT, SIGHUP};

// Which held signals arrived during the hold, and whether a hold is up;
// both are read and written by the handler, on whichever thread the signal
// landed. Exactly one party takes a noted signal (exchange): the last hold
// as it ends, or a handler that ran while that hold was ending and found
// it gone.
std::array<std::atomic<int>, kHeldSignals.size()> arrived;
std::atomic<int> holding{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler needs lock-free atomics");

extern "C" void NoteArrival(int signal) {
    for (std::size_t i = 0; i < kHeldSignals.size(); ++i) {
        if (kHeldSignals[i] != signal) continue;
        arrived[i].store(1);
        // The hold ended while this signal was on its way here: the
        // releasing thread may have looked before the note. Raised again,
        // it comes after this handler, with the action then in place.
        if (holding.load() == 0 && arrived[i].exchange(0) != 0) raise(signal);
    }
}

struct Holds {
    std::mutex mutex;
    int count = 0;
    // The actions the first hold replaced, put back by the last.
    std::array<struct sigaction, kHeldSignals.size()> previous{};
};

Holds& TheHolds() {
    static Holds holds;
    return holds;
}

// Delivers `signal` to this thread as it would have come: unblocked here for
// the moment, so that its default action ends the process before this
// returns.
void RaiseAgain(int signal) {
    sigset_t only;
    sigset_t mask;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, &mask);
    raise(signal);
    pthread_sigmask(SIG_SETMASK, &mask, nullptr);
}

}  // namespace

SignalHold::SignalHold() {
    Holds& holds = TheHolds();
    const std::lock_guard<std::mutex> guard(holds.mutex);
    if (holds.count++ > 0) return;
    struct sigaction noting {};
    noting.sa_handler = NoteArrival;
    noting.sa_flags = SA_RESTART;
    sigemptyset(&noting.sa_mask);
    for (std::size_t i = 0; i < kHeldSignals.size(); ++i) {
        arrived[i].store(0);
        sigaction(kHeldSignals[i], &noting, &holds.previous[i]);
    }
    holding.store(1);
}

SignalHold::~SignalHold() {
    Holds& holds = TheHolds();
    std::array<bool, kHeldSignals.size()> due{};
    {
        const std::lock_guard<std::mutex> guard(holds.mutex);
        if (--holds.count > 0) return;
        for (std::size_t i = 0; i < kHeldSignals.size(); ++i)
            sigaction(kHeldSignals[i], &holds.previous[i], nullptr);
        holding.store(0);
        for (std::size_t i = 0; i < kHeldSignals.size(); ++i) due[i] = arrived[i].exchange(0) != 0;
    }
    // Outside the lock: a handler of the program's own may take a hold.
    for (std::size_t i = 0; i < kHeldSignals.size(); ++i) {
        if (due[i]) RaiseAgain(kHeldSignals[i]);
    }
}

}  // namespace platform
