// Another front on a settings file: takes its lock and holds it until it
// is killed. It writes "trying" before it asks for the lock, then "held",
// or "refused " and the system's text when the lock was not had (and ends).
//
// Usage: settings_lock_holder <settings file> <wait in milliseconds>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/settings_lock.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <settings file> <wait in milliseconds>\n", argv[0]);
        return 2;
    }
    std::printf("trying\n");
    std::fflush(stdout);
    const platform::SettingsLock lock(argv[1], std::chrono::milliseconds(std::atol(argv[2])));
    if (!lock.Result().Ok()) {
        std::printf("refused %s\n", lock.Result().SystemText().c_str());
        return 0;
    }
    std::printf("held\n");
    std::fflush(stdout);
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}
