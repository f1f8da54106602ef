// Kills a process that keeps storing the counter at random moments and
// checks after each kill that the settings file is whole: every other byte
// as it was, and SN the last value whose store completed or the next one.
// Once on the atomic replacement, and once on the in-place rewrite (a
// folder that takes no new files, a group the writer cannot keep) with
// three files: a short value; a value that grows a digit before a long
// tail, from the same start each run; a long tail.
//
// KALVANE_CRASH_KILLS sets the number of kills of each test (200 for the
// replacement, 5001 spread over the three in-place cases by default); the
// figures are printed on lines that begin with "crash-counter:".

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "platform/platform_error.h"
#include "platform/profile.h"
#include "platform/profile_text.h"
#include "tests/platform/line_users_posix.h"
#include "tests/platform/settings_store_loop.h"
#include "tests/support/serial_text.h"
#include "tests/support/temp_dir.h"

namespace platform {
namespace {

using test_support::SerialText;

int KillCount(int byDefault) {
    const char* setting = std::getenv("KALVANE_CRASH_KILLS");
    return setting != nullptr ? std::atoi(setting) : byDefault;
}

// The in-place cases store as kOperator: not root, in no group.

// Makes this (child) process the user kOperator; false when it may not.
bool BecomeOperator() {
    return setgroups(0, nullptr) == 0 && setgid(kOperator) == 0 && setuid(kOperator) == 0;
}

// One run of the store loop in a child process (as kOperator when
// `asOperator`), its reports read from a pipe.
class StoreLoop {
public:
    StoreLoop(const std::string& settingsFile, long firstNumber, bool asOperator) {
        int pipeEnds[2];
        if (pipe2(pipeEnds, O_CLOEXEC) != 0) return;
        readEnd_ = pipeEnds[0];
        pid_ = fork();
        if (pid_ == 0) {
            if (asOperator && !BecomeOperator()) _exit(3);
            _exit(StoreCountingUp(settingsFile, firstNumber, pipeEnds[1]));
        }
        close(pipeEnds[1]);
    }
    ~StoreLoop() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (readEnd_ >= 0) close(readEnd_);
    }
    StoreLoop(const StoreLoop&) = delete;
    StoreLoop& operator=(const StoreLoop&) = delete;

    bool Started() const { return pid_ > 0; }

    // Waits until the loop is about to store; false when it ended first.
    bool AwaitReady() {
        while (received_.find('\n') == std::string::npos) {
            if (!ReadMore()) return false;
        }
        return true;
    }

    // Kills the loop and gives the last number whose store it reported
    // complete, or -1 for none.
    long KillAndTakeLastStored() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        while (ReadMore()) {
        }
        const std::size_t lastEnd = received_.rfind('\n');
        if (lastEnd == std::string::npos) return -1;
        const std::size_t lastBegin = received_.rfind('\n', lastEnd - 1);
        const std::string last = received_.substr(lastBegin == std::string::npos ? 0 : lastBegin + 1);
        return last.rfind("ready", 0) == 0 ? -1 : std::stol(last);
    }

private:
    bool ReadMore() {
        char buffer[4096];
        const ssize_t count = read(readEnd_, buffer, sizeof buffer);
        if (count <= 0) return false;
        received_.append(buffer, static_cast<std::size_t>(count));
        return true;
    }

    pid_t pid_ = -1;
    int readEnd_ = -1;
    std::string received_;
};

// The figures of one kill loop.
struct KillFigures {
    int kills = 0;
    int failures = 0;
    long stores = 0;
};

// A settings file as a store must leave it: `head`, SN's value (padded to
// kInPlaceValueWidth when `padded`), `rest`. Holds() compares without
// building the long text.
struct ExpectedSettings {
    std::string head;  // up to and with "SN="
    std::string rest;  // from the line end after SN's value
    bool padded = false;

    std::string Value(long number) const {
        std::string value = SerialText(number);
        if (padded && value.size() < kInPlaceValueWidth) value.resize(kInPlaceValueWidth, ' ');
        return value;
    }
    std::string Text(long number) const { return head + Value(number) + rest; }
    bool Holds(const std::string& text, long number) const {
        const std::string value = Value(number);
        return text.size() == head.size() + value.size() + rest.size() &&
               text.compare(0, head.size(), head) == 0 &&
               text.compare(head.size(), value.size(), value) == 0 &&
               text.compare(head.size() + value.size(), std::string::npos, rest) == 0;
    }
};

// Puts SN's value of `expected` back to `number` by writing the field alone.
void RewriteField(const std::string& settingsFile, const ExpectedSettings& expected, long number) {
    const int fd = open(settingsFile.c_str(), O_WRONLY | O_CLOEXEC);
    const std::string value = expected.Value(number);
    ASSERT_EQ(pwrite(fd, value.data(), value.size(), static_cast<off_t>(expected.head.size())),
              static_cast<ssize_t>(value.size()));
    close(fd);
}

// Runs `kills` store loops from the file holding `first`, each killed at a
// random moment up to `maxDelay` after it is ready, and checks the file
// after each: it must hold the last number stored or the next, and every
// other byte as `expected` has it. `restart` puts SN back to `first`
// before each run.
KillFigures KillStoreLoops(const std::string& settingsFile, const ExpectedSettings& expected, long first,
                           bool restart, bool asOperator, int kills, std::chrono::microseconds maxDelay,
                           std::mt19937& random, const std::string& what) {
    std::uniform_int_distribution<long> delay(0, maxDelay.count());
    KillFigures figures;
    long stored = first;  // the number the file holds
    for (int kill = 0; kill < kills; ++kill) {
        if (restart) {
            RewriteField(settingsFile, expected, first);
            stored = first;
        }
        StoreLoop loop(settingsFile, stored + 1, asOperator);
        if (!loop.Started() || !loop.AwaitReady()) {
            ADD_FAILURE() << what << ": the store loop did not start";
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        long lastStored = loop.KillAndTakeLastStored();
        if (lastStored < 0) lastStored = stored;
        ++figures.kills;

        const std::string text = test_support::ReadFile(settingsFile);
        const long before = stored;
        if (expected.Holds(text, lastStored)) {
            stored = lastStored;
        } else if (expected.Holds(text, lastStored + 1)) {
            stored = lastStored + 1;
        } else {
            if (++figures.failures <= 3) {
                ADD_FAILURE() << what << " kill " << kill << ": last stored " << lastStored
                              << ", file now begins:\n"
                              << text.substr(0, 300);
            }
            test_support::WriteFile(settingsFile, expected.Text(lastStored));
            stored = lastStored;
        }
        figures.stores += stored - before;
    }
    return figures;
}

// The settings file of the tests; a tail may follow.
const ExpectedSettings kSettings{"; Kalvane settings\r\n[Serial]\r\nPrefix=J2\r\nSN=",
                                 "\r\nLogFile=prod.log\r\n\r\n[USB]\r\nVID=$0403\r\nDescription=Widget\r\n"};

TEST(SettingsCrash, EveryKillLeavesTheLastStoredCounterOrTheNext) {
    test_support::TempDir dir;
    const std::string settingsFile = dir.File("kalvane.ini");
    test_support::WriteFile(settingsFile, kSettings.Text(0));
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    const auto started = std::chrono::steady_clock::now();
    const KillFigures figures = KillStoreLoops(settingsFile, kSettings, 0, false, false, KillCount(200),
                                               std::chrono::microseconds(10000), random, "replace");
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const std::size_t leftovers = test_support::EntryCount(dir.path()) - 1;
    std::printf(
        "crash-counter: path=replace kills=%d failures=%d stores=%ld leftover_temporary_files=%zu "
        "elapsed_s=%.2f seed=%u\n",
        figures.kills, figures.failures, figures.stores, leftovers, elapsed, seed);
    std::fflush(stdout);  // so that no forked store loop holds a copy of the line
    EXPECT_EQ(figures.failures, 0);
    // The next store removes every temporary file that a killed one left.
    WriteProfileString(settingsFile, "Serial", "SN", SerialText(5000000));
    EXPECT_EQ(test_support::EntryCount(dir.path()), 1u) << "a temporary file stayed";
}

// Stores SN=`number` once as kOperator, in a child process.
bool StoreOnceAsOperator(const std::string& settingsFile, long number) {
    const pid_t child = fork();
    if (child == 0) {
        if (!BecomeOperator()) _exit(3);
        try {
            WriteProfileString(settingsFile, "Serial", "SN", SerialText(number));
        } catch (const PlatformError&) {
            _exit(1);
        }
        _exit(0);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A tail of 400 kB after the entry: a rewrite that moved it would take long
// enough for many kills to land in it.
std::string LongTail() {
    std::string tail = "[Notes]\r\n";
    for (int line = 0; tail.size() < std::size_t{400} * 1024; ++line)
        tail += "Note" + std::to_string(line) + "=" + std::string(60, static_cast<char>('a' + line % 26)) +
                "\r\n";
    return tail;
}

// The in-place store writes the padded SN field alone: wherever the kill
// lands, the file holds the old or the new value and every other byte as it
// was. The store that first pads the field (the one that may move bytes) is
// made before the loop. On tmpfs where there is one: a kill tests the page
// cache, which every file system shares, and the flushes cost nothing there.
TEST(SettingsCrash, InPlaceEveryKillLeavesTheOldOrTheNewValueAndEveryOtherByte) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to store as another user";
    const struct {
        const char* name;
        std::string tail;
        long first;
        bool restart;                // every run counts from J2999999 across J21000000
        bool folderTakesNoNewFiles;  // else the operator cannot keep the file's group
        std::chrono::microseconds maxDelay;
    } cases[] = {
        {"short", "", 0, false, true, std::chrono::microseconds(1000)},
        {"grown", LongTail(), 999999, true, true, std::chrono::microseconds(300)},
        {"tail", LongTail(), 0, false, false, std::chrono::microseconds(1500)},
    };
    const int killsPerCase = (KillCount(5001) + 2) / 3;
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    for (const auto& c : cases) {
        test_support::TempDir dir(base);
        chmod(dir.path().c_str(), 0755);
        const std::string folder = dir.File("line");
        mkdir(folder.c_str(), 0755);
        const std::string settingsFile = folder + "/kalvane.ini";
        ExpectedSettings expected{kSettings.head, kSettings.rest + c.tail, false};
        test_support::WriteFile(settingsFile, expected.Text(c.first));
        chmod(settingsFile.c_str(), 0666);
        if (c.folderTakesNoNewFiles) {
            chmod(folder.c_str(), 0555);
        } else {
            chmod(folder.c_str(), 0777);
            ASSERT_EQ(chown(settingsFile.c_str(), kOwner, kLineGroup), 0);
        }
        ASSERT_TRUE(StoreOnceAsOperator(settingsFile, c.first)) << c.name;
        expected.padded = true;
        ASSERT_EQ(test_support::ReadFile(settingsFile), expected.Text(c.first)) << c.name;

        const auto started = std::chrono::steady_clock::now();
        const KillFigures figures = KillStoreLoops(settingsFile, expected, c.first, c.restart, true,
                                                   killsPerCase, c.maxDelay, random, c.name);
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const std::size_t leftovers = test_support::EntryCount(folder) - 1;
        // The next store removes any temporary file that a killed one left.
        ASSERT_TRUE(StoreOnceAsOperator(settingsFile, c.first + 5000000)) << c.name;
        std::printf(
            "crash-counter: path=in-place case=%s kills=%d failures=%d stores=%ld "
            "leftover_temporary_files=%zu elapsed_s=%.2f seed=%u\n",
            c.name, figures.kills, figures.failures, figures.stores, leftovers, elapsed, seed);
        std::fflush(stdout);  // so that no forked store loop holds a copy of the line
        EXPECT_EQ(figures.failures, 0) << c.name;
        EXPECT_EQ(test_support::EntryCount(folder), 1u) << c.name << ": a temporary file stayed";
        chmod(folder.c_str(), 0755);
    }
}

}  // namespace
}  // namespace platform
