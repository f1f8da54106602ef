// Two kalvane-station loops on one settings file, each programming its own
// device 200 times: no serial may reach two programmings, and the log holds
// exactly one line per programming. This needs the settings lock that every
// front takes from forming a serial to its record.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sim/device_history.h"
#include "tests/station/station_process.h"
#include "tests/support/bench_folder.h"

namespace kalvane {

namespace {

// Gives the device at `index` the serial of a new board, trying again while
// another process has its image file open.
void HandOverNewBoard(ftdi_bench::Bench& bench, unsigned index, const std::string& serial) {
    for (int attempt = 1;; ++attempt) {
        try {
            bench.SetSerialNumber(bench.DeviceAt(index), serial);
            return;
        } catch (const ftdi_bench::BenchError&) {
            if (attempt == 100) throw;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
}

TEST(StationRaceTest, TwoLoopsOnOneSettingsFileNeverShareASerial) {
    test_support::BenchFolder benchFolder;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(benchFolder.Folder());
    std::ofstream("kalvane.ini", std::ios::binary)
        << "[Serial]\r\nPrefix=J2\r\nSN=J2000001\r\nLogFile=production.log\r\n[USB]\r\nDescription=W\r\n";
    for (const DWORD location : {0x21u, 0x22u}) {
        ftdi_bench::DeviceSpec spec;
        spec.location = location;
        benchFolder.Bench().Attach(spec);
    }
    constexpr int kRuns = 200;
    // A jig tries a run again that found the settings held by the other
    // loop ("try again"): on a loaded machine one click may hold the lock
    // longer than the other waits for it. Any other outcome stays a failure.
    constexpr int kTriesPerRun = 10;
    int done[2] = {0, 0};
    std::vector<std::string> failures[2];
    ftdi_bench::Bench& bench = benchFolder.Bench();
    const auto loop = [&done, &failures, &bench](int which, const char* location) {
        for (int run = 0; run < kRuns; ++run) {
            // Each run is a new board in the fixture: one that carries no
            // serial of the series yet. (On Windows the other loop's station
            // may hold the image file open for a moment: the hand-over waits.)
            HandOverNewBoard(bench, static_cast<unsigned>(which), "FT" + std::to_string(run));
            for (int attempt = 1; attempt <= kTriesPerRun; ++attempt) {
                const StationRun result =
                    RunStation(std::string("program -I kalvane.ini --location ") + location);
                if (result.exitCode == 0) {
                    ++done[which];
                    break;
                }
                const bool settingsHeld = result.err.find("E_SETTINGS_LOCKED") != std::string::npos;
                // Refused untouched because the board could not be listed
                // for a moment: on Windows the bench cannot read an image
                // while this test hands the other loop its next board.
                const bool notListed = result.err.find("E_NOT_ONE_DEVICE") != std::string::npos;
                if (!(settingsHeld || notListed) || attempt == kTriesPerRun) {
                    failures[which].push_back(result.err);
                    break;
                }
            }
        }
    };
    std::thread first(loop, 0, "0x21");
    std::thread second(loop, 1, "0x22");
    first.join();
    second.join();

    std::multiset<std::string> programmed;
    for (const ftdi_bench::HistoryEntry& entry : ftdi_bench::ReadHistory(benchFolder.Bench()))
        programmed.insert(entry.serialNumber);
    std::multiset<std::string> logged;
    std::istringstream log(test_support::ReadFile("production.log"));
    for (std::string line; std::getline(log, line);) logged.insert(line.substr(0, line.find('\t')));
    std::filesystem::current_path(previous);

    EXPECT_EQ(done[0], kRuns) << ::testing::PrintToString(failures[0]);
    EXPECT_EQ(done[1], kRuns) << ::testing::PrintToString(failures[1]);
    EXPECT_EQ(programmed.size(), static_cast<std::size_t>(done[0] + done[1]));
    EXPECT_EQ(std::set<std::string>(programmed.begin(), programmed.end()).size(), programmed.size())
        << "a serial reached two programmings";
    EXPECT_EQ(logged, programmed);
}

}  // namespace

}  // namespace kalvane
