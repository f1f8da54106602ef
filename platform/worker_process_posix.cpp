#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/worker_process.h"

namespace platform {

std::optional<WorkerProcess> WorkerProcess::Start(const std::string& program,
                                                  const std::vector<std::string>& arguments,
                                                  std::string& error) {
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // dup2 clears close-on-exec on the worker's standard output only, so
    // that no other worker holds this pipe open.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    sigset_t defaults;
    sigset_t none;
    sigemptyset(&defaults);
    sigemptyset(&none);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, signal);
    // A worker inherits SIGPIPE ignored: a supervisor that has gone (killed)
    // must not end a worker in the middle of its board with its next event
    // line. The line is lost; the worker finishes and records the board.
    // This process ignores it from now on too.
    signal(SIGPIPE, SIG_IGN);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int result = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(pipeEnds[1]);
    if (result != 0) {
        close(pipeEnds[0]);
        error = std::strerror(result);
        return std::nullopt;
    }
    fcntl(pipeEnds[0], F_SETFL, fcntl(pipeEnds[0], F_GETFL) | O_NONBLOCK);
    return WorkerProcess(pid, pipeEnds[0]);
}

WorkerProcess::WorkerProcess(WorkerProcess&& other) noexcept
    : pid_(other.pid_), output_(std::exchange(other.output_, -1)) {}

WorkerProcess& WorkerProcess::operator=(WorkerProcess&& other) noexcept {
    if (this != &other) {
        if (output_ >= 0) close(output_);
        pid_ = other.pid_;
        output_ = std::exchange(other.output_, -1);
    }
    return *this;
}

WorkerProcess::~WorkerProcess() {
    if (output_ >= 0) close(output_);
}

bool WorkerProcess::ReadAvailable(std::string& into) {
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(output_, buffer, sizeof buffer);
        if (got > 0) {
            into.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        if (got == 0) return false;
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

WorkerProcess::Ending WorkerProcess::Wait() {
    int status = 0;
    while (waitpid(static_cast<pid_t>(pid_), &status, 0) < 0 && errno == EINTR) {
    }
    Ending ending;
    if (WIFSIGNALED(status)) {
        ending.signal = WTERMSIG(status);
        ending.exitStatus = 128 + WTERMSIG(status);
    } else {
        ending.exitStatus = WEXITSTATUS(status);
    }
    return ending;
}

namespace {

constexpr std::array<int, 3> kStopSignals{SIGINT, SIGTERM, SIGHUP};
std::atomic<int> stopWriteEnd{-1};
std::array<std::atomic<int>, kStopSignals.size()> stopsArrived;
std::array<struct sigaction, kStopSignals.size()> previousActions;
int stopReadEnd = -1;

extern "C" void NoteStop(int signal) {
    const int savedErrno = errno;
    for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
        if (kStopSignals[i] == signal) stopsArrived[i].store(1);
    }
    const int fd = stopWriteEnd.load();
    if (fd >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = write(fd, &byte, 1);
    }
    errno = savedErrno;
}

}  // namespace

StopSignals::StopSignals() {
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    stopReadEnd = pipeEnds[0];
    stopWriteEnd.store(pipeEnds[1]);
    struct sigaction noting {};
    noting.sa_handler = NoteStop;
    noting.sa_flags = SA_RESTART;
    sigemptyset(&noting.sa_mask);
    for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
        stopsArrived[i].store(0);
        sigaction(kStopSignals[i], &noting, &previousActions[i]);
    }
}

StopSignals::~StopSignals() {
    for (std::size_t i = 0; i < kStopSignals.size(); ++i)
        sigaction(kStopSignals[i], &previousActions[i], nullptr);
    const int writeEnd = stopWriteEnd.exchange(-1);
    if (writeEnd >= 0) close(writeEnd);
    if (stopReadEnd >= 0) close(stopReadEnd);
    stopReadEnd = -1;
}

int StopSignals::Handle() const {
    return stopReadEnd;
}

std::optional<std::string> StopSignals::Take() {
    char bytes[64];
    while (read(stopReadEnd, bytes, sizeof bytes) > 0) {
    }
    static constexpr std::array<const char*, kStopSignals.size()> kNames{"INT", "TERM", "HUP"};
    for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
        if (stopsArrived[i].exchange(0) != 0) return std::string(kNames.at(i));
    }
    return std::nullopt;
}

std::vector<bool> WaitForInput(const std::vector<int>& handles, std::chrono::milliseconds timeout) {
    std::vector<pollfd> polled;
    polled.reserve(handles.size());
    for (const int handle : handles) polled.push_back({handle, POLLIN, 0});
    std::vector<bool> ready(handles.size(), false);
    const int count =
        poll(polled.data(), polled.size(), static_cast<int>(std::max<long long>(0, timeout.count())));
    if (count <= 0) return ready;
    for (std::size_t i = 0; i < polled.size(); ++i)
        ready[i] = (polled[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    return ready;
}

}  // namespace platform
