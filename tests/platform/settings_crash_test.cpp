// Kills a process that keeps storing the counter at random moments and
// checks after each kill that the settings file is whole: every other byte
// as it was, and SN the last value whose store completed or the next one.
//
// KALVANE_CRASH_KILLS sets the number of kills (200 by default); the figures
// are printed on a line that begins with "crash-counter:".

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

#include "platform/profile_text.h"
#include "tests/support/serial_text.h"
#include "tests/support/temp_dir.h"

namespace platform {
namespace {

using test_support::SerialText;

const char kOriginalSettings[] =
    "; Kalvane settings\r\n"
    "[Serial]\r\n"
    "Prefix=J2\r\n"
    "SN=J2000000\r\n"
    "LogFile=prod.log\r\n"
    "\r\n"
    "[USB]\r\n"
    "VID=$0403\r\n"
    "Description=Widget\r\n";

int KillCount() {
    const char* setting = std::getenv("KALVANE_CRASH_KILLS");
    return setting != nullptr ? std::atoi(setting) : 200;
}

// One run of the store loop, its acknowledgements read from a pipe.
class StoreLoop {
public:
    StoreLoop(const std::string& settingsFile, long firstNumber) {
        int pipeEnds[2];
        if (pipe2(pipeEnds, O_CLOEXEC) != 0) return;
        readEnd_ = pipeEnds[0];
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
        const std::string first = std::to_string(firstNumber);
        char* const argv[] = {const_cast<char*>(KALVANE_SETTINGS_STORE_LOOP_PATH),
                              const_cast<char*>(settingsFile.c_str()), const_cast<char*>(first.c_str()),
                              nullptr};
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(pipeEnds[1]);
    }
    ~StoreLoop() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (readEnd_ >= 0) close(readEnd_);
    }

    bool Started() const { return pid_ > 0; }

    // Waits for the first completed store; false when the loop ended first.
    bool AwaitFirstStore() {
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
        return std::stol(received_.substr(lastBegin == std::string::npos ? 0 : lastBegin + 1));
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

bool SettingsHold(const std::string& text, long number) {
    return text == ProfileWithValue(kOriginalSettings, "Serial", "SN", SerialText(number));
}

TEST(SettingsCrash, EveryKillLeavesTheLastStoredCounterOrTheNext) {
    const int kills = KillCount();
    test_support::TempDir dir;
    const std::string settingsFile = dir.File("kalvane.ini");
    test_support::WriteFile(settingsFile, kOriginalSettings);

    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delayMicroseconds(0, 3000);
    long stored = 0;  // the number the file holds
    int failures = 0;
    const auto started = std::chrono::steady_clock::now();
    for (int kill = 0; kill < kills; ++kill) {
        StoreLoop loop(settingsFile, stored + 1);
        ASSERT_TRUE(loop.Started());
        ASSERT_TRUE(loop.AwaitFirstStore()) << "the store loop ended before its first store";
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds(random)));
        const long lastStored = loop.KillAndTakeLastStored();

        const std::string text = test_support::ReadFile(settingsFile);
        if (SettingsHold(text, lastStored)) {
            stored = lastStored;
        } else if (SettingsHold(text, lastStored + 1)) {
            stored = lastStored + 1;
        } else {
            ++failures;
            ADD_FAILURE() << "kill " << kill << " (seed " << seed << "): last stored " << lastStored
                          << ", file now:\n"
                          << text;
            test_support::WriteFile(
                settingsFile, *ProfileWithValue(kOriginalSettings, "Serial", "SN", SerialText(lastStored)));
            stored = lastStored;
        }
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const std::size_t leftovers = test_support::EntryCount(dir.path()) - 1;
    std::printf(
        "crash-counter: kills=%d failures=%d stores=%ld leftover_temporary_files=%zu elapsed_s=%.2f "
        "seed=%u\n",
        kills, failures, stored, leftovers, elapsed, seed);
    EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace platform
