// The signals that end a program wait for its record: a child process takes
// a hold, is sent the signal, writes its "record" and only then ends, by
// that signal. The child has a second thread that leaves the signals
// unblocked while its main thread blocks them, so that the kernel delivers a
// signal sent to the process to the second thread: a hold that blocked the
// signals on its own thread alone would not hold them.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "platform/signal_hold.h"
#include "tests/support/temp_dir.h"

namespace platform {
namespace {

using test_support::Exists;
using test_support::TempDir;
using test_support::WriteFile;

// A child process that takes a hold (when `hold`), says so through a pipe,
// and writes the file `record` once the test lets it go on; it writes the
// file `after` if it outlives its hold.
class HoldingChild {
public:
    HoldingChild(const std::string& record, const std::string& after, bool hold, void (*setUp)()) {
        int ready[2];
        int go[2];
        if (pipe(ready) != 0 || pipe(go) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(go[1]);
            // The signals' default actions, whatever the test inherited (a
            // run under nohup ignores HUP); setUp may change them.
            for (const int signal : {SIGTERM, SIGINT, SIGHUP}) std::signal(signal, SIG_DFL);
            setUp();
            std::thread([] { pause(); }).detach();  // the thread that the signals land on
            sigset_t held;
            sigemptyset(&held);
            for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&held, signal);
            pthread_sigmask(SIG_BLOCK, &held, nullptr);
            {
                std::optional<SignalHold> signalHold;
                if (hold) signalHold.emplace();
                char byte = 'r';
                (void)!write(ready[1], &byte, 1);
                (void)!read(go[0], &byte, 1);
                WriteFile(record, "recorded");
            }
            WriteFile(after, "");
            _exit(0);
        }
        close(ready[1]);
        close(go[0]);
        char byte = 0;
        ready_ = read(ready[0], &byte, 1) == 1;
        close(ready[0]);
        go_ = go[1];
    }
    ~HoldingChild() {
        if (go_ >= 0) close(go_);
    }
    bool Ready() const { return ready_; }
    void Signal(int signal) const { kill(pid_, signal); }
    // Whether it still runs after `time`.
    bool Runs(std::chrono::milliseconds time) const {
        std::this_thread::sleep_for(time);
        return waitpid(pid_, nullptr, WNOHANG) == 0;
    }
    // How it ended (waitpid's status) without being let go on, once it has
    // ended within `limit`; nothing when it still runs then.
    std::optional<int> EndsOnItsOwn(std::chrono::seconds limit) const {
        const auto until = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > until) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return status;
    }
    // Lets it write its record, and gives how it ended (waitpid's status).
    int GoOnAndWait() {
        close(go_);
        go_ = -1;
        int status = 0;
        waitpid(pid_, &status, 0);
        return status;
    }

private:
    pid_t pid_ = -1;
    int go_ = -1;
    bool ready_ = false;
};

void NothingToSetUp() {}

TEST(SignalHold, TheRecordIsWrittenBeforeTheSignalEndsTheProcess) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        TempDir dir;
        HoldingChild child(dir.File("record"), dir.File("after"), true, NothingToSetUp);
        ASSERT_TRUE(child.Ready());
        child.Signal(signal);
        // Time for the signal to land before the child goes on (valgrind
        // delivers it on its own schedule).
        EXPECT_TRUE(child.Runs(std::chrono::milliseconds(1000))) << "the signal was not held";

        const int status = child.GoOnAndWait();

        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "ended with status " << status;
        EXPECT_TRUE(Exists(dir.File("record")));
        EXPECT_FALSE(Exists(dir.File("after"))) << "it outlived the hold";
    }
}

// Outside a hold a signal acts at once, as before; a signal the program
// ignored before the hold stays ignored after it.
TEST(SignalHold, SignalsKeepTheirActionsOutsideTheHold) {
    TempDir dir;
    {
        HoldingChild child(dir.File("record"), dir.File("after"), false, NothingToSetUp);
        ASSERT_TRUE(child.Ready());
        child.Signal(SIGTERM);
        // It ends while it still waits to go on (the signal lands on its
        // second thread when the kernel gets to it).
        const std::optional<int> status = child.EndsOnItsOwn(std::chrono::seconds(30));
        ASSERT_TRUE(status.has_value()) << "TERM was held outside a hold";
        EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << "ended with status " << *status;
        EXPECT_FALSE(Exists(dir.File("record")));
    }
    {
        HoldingChild child(dir.File("record"), dir.File("after"), true, [] { signal(SIGHUP, SIG_IGN); });
        ASSERT_TRUE(child.Ready());
        child.Signal(SIGHUP);
        const int status = child.GoOnAndWait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "ended with status " << status;
        EXPECT_TRUE(Exists(dir.File("after")));
    }
}

}  // namespace
}  // namespace platform
