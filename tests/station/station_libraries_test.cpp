// Which libraries kalvane-station loads: a line on the file counter loads
// none of the factory database's (libpq, and OpenSSL and Kerberos behind
// it); a line with [Database] loads libpq when it first connects. The
// dynamic loader lists every file it loads (LD_DEBUG=files).
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/station/station_process.h"
#include "tests/support/bench_folder.h"
#include "tests/support/environment.h"

namespace kalvane {

namespace {

const char* const kSettings =
    "[Serial]\r\nPrefix=J2\r\nSN=J2000001\r\nLogFile=production.log\r\n[USB]\r\nDescription=Widget\r\n";

// The files the dynamic loader loaded while kalvane-station ran `arguments`
// in `folder`, as it lists them ("file=libpq.so.5 [0];  needed by ..."), and
// the run.
StationRun RunListingLibraries(const std::string& arguments) {
    test_support::SetEnvironment("LD_DEBUG", "files");
    StationRun run = RunStation(arguments);
    test_support::UnsetEnvironment("LD_DEBUG");
    return run;
}

bool Loaded(const StationRun& run, const std::string& library) {
    return run.err.find("file=" + library) != std::string::npos;
}

TEST(StationLibrariesTest, OnlyALineWithADatabaseLoadsLibpqAndWhatItNeeds) {
    test_support::BenchFolder bench;
    bench.Bench().Attach(ftdi_bench::DeviceSpec{});
    const std::string settings = bench.Folder() + "/kalvane.ini";
    std::ofstream(settings, std::ios::binary) << kSettings;

    const StationRun file = RunListingLibraries("program -I " + settings);
    ASSERT_EQ(file.exitCode, 0) << file.out;
    // The loader did list what it loaded: the D2XX library among them.
    EXPECT_TRUE(Loaded(file, "libftd2xx.so")) << file.err.substr(0, 2000);
    for (const char* library : {"libpq", "libssl", "libcrypto", "libgssapi", "libkrb5", "libldap"})
        EXPECT_FALSE(Loaded(file, library)) << library;

#ifdef KALVANE_WITH_DATABASE
    std::ofstream(settings, std::ios::binary | std::ios::app)
        << "[Database]\r\nConnection=host=/nonexistent-kalvane dbname=k\r\n";
    const StationRun database = RunListingLibraries("program -I " + settings);
    EXPECT_NE(database.exitCode, 0);
    EXPECT_TRUE(Loaded(database, "libpq.so.5")) << database.out;
#endif
}

}  // namespace

}  // namespace kalvane
