#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/other_process.h"

namespace test_support {

OtherProcess::OtherProcess(const std::string& program, const std::vector<std::string>& arguments) {
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) return;
    output_ = pipeEnds[0];
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) process_ = pid;
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
}

OtherProcess::~OtherProcess() {
    if (process_ > 0) Kill();
    if (output_ >= 0) close(static_cast<int>(output_));
}

bool OtherProcess::Started() const {
    return process_ > 0;
}

std::string OtherProcess::ReadLine() {
    std::string line;
    char byte = 0;
    while (output_ >= 0 && read(static_cast<int>(output_), &byte, 1) == 1 && byte != '\n') line += byte;
    return line;
}

bool OtherProcess::Silent(std::chrono::milliseconds time) {
    pollfd output{static_cast<int>(output_), POLLIN, 0};
    return output_ >= 0 && poll(&output, 1, static_cast<int>(time.count())) == 0;
}

void OtherProcess::Kill() {
    if (process_ <= 0) return;
    kill(static_cast<pid_t>(process_), SIGKILL);
    waitpid(static_cast<pid_t>(process_), nullptr, 0);
    process_ = -1;
}

}  // namespace test_support
