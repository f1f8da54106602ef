#include <pthread.h>
#include <signal.h>

#include <array>
#include <cstddef>
#include <mutex>

#include "platform/signal_hold.h"

namespace platform {
namespace {

constexpr std::array<int, 3> kHeldSignals{SIGTERM, SIGINT, SIGHUP};

// Which held signals arrived during the hold; written by the handler, on
// whichever thread the signal landed.
volatile sig_atomic_t arrived[kHeldSignals.size()];

extern "C" void NoteArrival(int signal) {
    for (std::size_t i = 0; i < kHeldSignals.size(); ++i) {
        if (kHeldSignals[i] == signal) arrived[i] = 1;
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
        arrived[i] = 0;
        sigaction(kHeldSignals[i], &noting, &holds.previous[i]);
    }
}

SignalHold::~SignalHold() {
    Holds& holds = TheHolds();
    std::array<bool, kHeldSignals.size()> due{};
    {
        const std::lock_guard<std::mutex> guard(holds.mutex);
        if (--holds.count > 0) return;
        for (std::size_t i = 0; i < kHeldSignals.size(); ++i) {
            sigaction(kHeldSignals[i], &holds.previous[i], nullptr);
            due[i] = arrived[i] != 0;
            arrived[i] = 0;
        }
    }
    // Outside the lock: a handler of the program's own may take a hold.
    for (std::size_t i = 0; i < kHeldSignals.size(); ++i) {
        if (due[i]) RaiseAgain(kHeldSignals[i]);
    }
}

}  // namespace platform
