/*
 * Forks a child that opens device 0, sends one byte through a pipe and sleeps with the handle
 * open. The parent reads that byte in Answer and ends the child in Kill, which the destructor
 * calls if nobody has.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/sim/bench_fixture.h"
#include "tests/sim/device_holder.h"

namespace bench_test {

DeviceHolder::DeviceHolder() {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        FT_HANDLE handle = nullptr;
        const char opened = D2xx().FT_Open(0, &handle) == FT_OK ? 'y' : 'n';
        (void)!write(pipeEnds[1], &opened, 1);
        pause();  // ends by the parent's signal, the handle still open
        _exit(0);
    }
    // With the parent's copy closed, a child that dies silently ends the read with 0 bytes, giving
    // '?' instead of blocking.
    close(pipeEnds[1]);
    answers_ = pipeEnds[0];
    process_ = child;
    // A failed fork gives -1: nothing to kill, but the destructor still closes the pipe.
    started_ = child > 0;
}

DeviceHolder::~DeviceHolder() {
    if (started_) Kill();
    if (answers_ >= 0) close(static_cast<int>(answers_));
}

char DeviceHolder::Answer() {
    char opened = '?';
    if (!started_ || read(static_cast<int>(answers_), &opened, 1) != 1) return '?';
    return opened;
}

void DeviceHolder::Kill() {
    kill(static_cast<pid_t>(process_), SIGKILL);
    // Reaps the child, so it is gone on return and leaves no zombie.
    waitpid(static_cast<pid_t>(process_), nullptr, 0);
    started_ = false;
}

}  // namespace bench_test
