// kalvane-station db init and db check, as a DBA and a jig run them, on the
// suite's PostgreSQL server.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/db/test_database.h"
#include "tests/station/station_process.h"
#include "tests/support/temp_dir.h"

namespace kalvane {

namespace {

class StationDbTest : public ::testing::Test {
protected:
    StationDbTest() : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder_.path());
    }
    ~StationDbTest() override { std::filesystem::current_path(previous_); }

    // A line's settings: prefix J2, counter J2000042, its database.
    void WriteSettings(const std::string& connection, const std::string& prefix = "J2") {
        test_support::WriteFile("kalvane.ini", "[Serial]\r\nPrefix=" + prefix +
                                                   "\r\nSN=J2000042\r\n[Database]\r\nConnection=" +
                                                   connection + "\r\nStation=line-3\r\n");
    }

    test_support::TempDir folder_;
    std::filesystem::path previous_;
};

TEST_F(StationDbTest, InitMakesTheSchemaAndTheSeriesAtTheLinesCounter) {
    test_support::TestDatabase database(false);
    // A login of its own: roles belong to the whole server, not to the
    // test's database.
    database.Query(
        "DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'line_init') THEN "
        "CREATE ROLE line_init LOGIN; END IF; END $$");
    WriteSettings("dbname=" + database.Name() + " user=line_init");

    // Before init: no schema.
    const StationRun before = RunStation("db check -I kalvane.ini");
    EXPECT_EQ(before.exitCode, 10) << before.err;
    EXPECT_NE(before.err.find("E_DB_SCHEMA"), std::string::npos) << before.err;

    const StationRun init =
        RunStation("db init -I kalvane.ini --connection 'dbname=" + database.Name() + " user=postgres'");
    EXPECT_EQ(init.exitCode, 0) << init.out << init.err;
    EXPECT_NE(init.out.find("I_SERIES series=J2 prefix=J2 next=42 station=line-3"), std::string::npos)
        << init.out;
    EXPECT_EQ(database.Query("SELECT next_number FROM kalvane.series WHERE name = 'J2'"), "42");

    database.Query("GRANT kalvane_station TO line_init");
    const StationRun check = RunStation("db check -I kalvane.ini");
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    EXPECT_EQ(check.out.find("W_"), std::string::npos) << check.out;

    // A login that lost a right the station uses is told which.
    database.Query("REVOKE UPDATE (location) ON kalvane.devices FROM kalvane_station");
    const StationRun rightless = RunStation("db check -I kalvane.ini");
    EXPECT_EQ(rightless.exitCode, 10) << rightless.out << rightless.err;
    EXPECT_NE(rightless.err.find("E_DB_RIGHT_MISSING The login lacks a right that a station needs. "
                                 "right=UPDATE of kalvane.devices.location"),
              std::string::npos)
        << rightless.err;
    // Without the role at all, the schema itself is out of reach.
    database.Query("REVOKE kalvane_station FROM line_init");
    const StationRun outside = RunStation("db check -I kalvane.ini");
    EXPECT_EQ(outside.exitCode, 10) << outside.out << outside.err;
    EXPECT_NE(outside.err.find("E_DB_RIGHTS"), std::string::npos) << outside.err;
}

TEST_F(StationDbTest, RefusalsHaveTheirOwnExitCodes) {
    test_support::TestDatabase database;
    struct Case {
        std::string connection;
        std::string prefix;
        int exitCode;
        const char* code;
    };
    const Case cases[] = {
        {"host=/nonexistent dbname=kalvane password=secret", "J2", 2, "E_DB_CONNECTION_REFUSED"},
        {"postgresql://line3:secret@/kalvane?host=/nonexistent", "J2", 2, "E_DB_CONNECTION_REFUSED"},
        {"host=/nonexistent-kalvane-socket-folder dbname=kalvane", "J2", 9, "E_DB_UNREACHABLE"},
        {"dbname=" + database.Name() + " user=line_station", "K9", 10, "E_DB_SCHEMA"},  // no series K9
    };
    for (const Case& c : cases) {
        WriteSettings(c.connection, c.prefix);
        const StationRun run = RunStation("db check -I kalvane.ini");
        EXPECT_EQ(run.exitCode, c.exitCode) << c.connection << "\n" << run.out << run.err;
        EXPECT_NE(run.err.find(c.code), std::string::npos) << run.err;
    }
    test_support::WriteFile("plain.ini", "[Serial]\r\nPrefix=J2\r\n");
    EXPECT_EQ(RunStation("db check -I plain.ini").exitCode, 2);
    EXPECT_EQ(RunStation("db check").exitCode, 1);
    EXPECT_EQ(RunStation("db drop -I kalvane.ini").exitCode, 1);
}

}  // namespace

}  // namespace kalvane
