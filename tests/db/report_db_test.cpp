// kalvane-station report and trace over a real PostgreSQL seeded with known
// rows, with logs of the same boards; the read-only views and the reader
// role; the upgrade of a version-2 schema. TZ=Europe/Prague (ctest's
// environment): the span runs across midnight and the end of
// daylight-saving time (2026-10-25 03:00 CEST became 02:00 CET, 01:00 UTC).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/db/test_database.h"
#include "tests/station/station_process.h"
#include "tests/support/temp_dir.h"

namespace kalvane {

namespace {

using Json = nlohmann::json;

// Each test works in a temporary folder of its own as the current directory, so the bare names
// kalvane.ini, line-3.log or report.html mean the same file to the test and to the program it
// starts. A test calls Seed first, then runs the program or psql and compares the output with the
// seeded rows.
class ReportDbTest : public ::testing::Test {
protected:
    // Members are initialised before the body runs, so previous_ holds the old directory by the
    // time the body changes it.
    ReportDbTest() : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder_.path());
    }
    // The destructor's body runs before the members are destroyed, so the process has left the
    // folder before folder_ goes.
    ~ReportDbTest() override { std::filesystem::current_path(previous_); }

    // The rows of two stations, times in UTC: programmed (reserved a minute
    // before), failed, reserved long ago and just now.
    void Seed() {
        // Each row gives either at or reserved. For J2000041, at is 21:10Z, so reserved_at becomes
        // 21:09Z; where at is null the subtraction is null too and coalesce takes reserved. The
        // casts in the first row settle the column types for the plain literals below it.
        database_.Query(R"(
            INSERT INTO kalvane.devices (serial, series, state, station, reserved_at, programmed_at, chip_id, location)
            SELECT serial, 'J2', state, station, coalesce(at - interval '1 minute', reserved),
                   at, chip, location FROM (VALUES
              ('J2000041', 'programmed', 'line-3', timestamptz '2026-10-24 21:10Z', NULL::timestamptz, '0000AAAA', '0x11'),
              ('J2000042', 'programmed', 'line-3', '2026-10-24 21:40Z', NULL, '0000BBBB', '0x11'),
              ('J2000043', 'programmed', 'line-4', '2026-10-24 22:05Z', NULL, '0000CCCC', '0x12'),
              ('J2000044', 'failed', 'line-4', NULL, '2026-10-24 22:20Z', NULL, NULL),
              ('J2000045', 'programmed', 'line-4', '2026-10-25 00:30Z', NULL, NULL, '0x12'),
              ('J2000046', 'programmed', 'line-4', '2026-10-25 01:30Z', NULL, NULL, '0x12'),
              ('J2000047', 'programmed', 'line-3', '2026-10-25 02:10Z', NULL, '0000EEEE', '0x11'),
              ('J2000048', 'reserved', 'line-3', NULL, '2026-10-25 02:20Z', NULL, '0x22'),
              ('J2000049', 'failed', 'line-3', NULL, '2026-10-25 02:25Z', NULL, NULL),
              ('J2000050', 'programmed', 'line-3', '2026-10-25 05:00Z', NULL, NULL, NULL),
              ('J2000051', 'reserved', 'line-3', NULL, now(), NULL, NULL)
            ) AS seeded(serial, state, station, at, reserved, chip, location))");
        // Inserting rows directly does not move the series, so the number is set by hand to one
        // past J2000051.
        database_.Query("UPDATE kalvane.series SET next_number = 52 WHERE name = 'J2'");
        test_support::WriteFile("kalvane.ini",
                                "[Serial]\r\nPrefix=J2\r\nSN=J2000052\r\nLogFile=line-3.log\r\n"
                                "[Database]\r\nConnection=" +
                                    database_.StationConnection() + "\r\nStation=line-3\r\n");
        // The logs in local time: J2000047 with another chip ID than the
        // database's, J2000060 that the database lacks.
        test_support::WriteFile("line-3.log",
                                "J2000041\t10/24/26 23:10:00\t0000AAAA\r\n"
                                "J2000042\t10/24/26 23:40:00\t0000BBBB\r\n"
                                "J2000047\t10/25/26 03:10:00\t0000DDDD\r\n"
                                "J2000060\t10/25/26 03:20:00\r\n");
        // The ini file names only line-3.log, so a run reads this one only when given --log. Its
        // first line matches the database row of J2000043, 22:05Z being 00:05 CEST; the second
        // cannot be read and must be counted as a bad line.
        test_support::WriteFile("line-4.log", "J2000043\t10/25/26 00:05:00\t0000CCCC\r\ngarbled\r\n");
    }

    test_support::TempDir folder_;
    std::filesystem::path previous_;
    test_support::TestDatabase database_;
};

TEST_F(ReportDbTest, FiguresOfTheDatabaseAndTheLogsMatchTheSeededRows) {
    Seed();
    // The span runs from 20:00Z to 03:00Z: the clock shows six hours, but the repeated hour makes
    // it seven. J2000050, programmed at 05:00Z, falls outside, which leaves six of the seven
    // programmed rows.
    const StationRun run = RunStation(
        "report -I kalvane.ini --log line-4.log --since 2026-10-24T22:00 --until 2026-10-25T04:00 --json"
        " --html report.html --csv report.csv");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Json report = Json::parse(run.out);
    EXPECT_EQ(report["until_epoch"].get<long long>() - report["since_epoch"].get<long long>(), 7 * 3600);
    EXPECT_EQ(report["programmed"], 6);
    std::vector<std::string> hours;
    // Each entry is flattened to one string with its zone, because 02:00 occurs twice that night.
    // J2000045 at 00:30Z is 02:30 CEST and J2000046 at 01:30Z is 02:30 CET, and they must not be
    // added together. An hour without output, such as 01:00, has no entry.
    for (const Json& hour : report["output_per_hour"])
        hours.push_back(hour["hour"].get<std::string>() + " " + hour["station"].get<std::string>() + " " +
                        std::to_string(hour["programmed"].get<int>()));
    EXPECT_EQ(hours,
              (std::vector<std::string>{"2026-10-24 23:00 CEST line-3 2", "2026-10-25 00:00 CEST line-4 1",
                                        "2026-10-25 02:00 CEST line-4 1", "2026-10-25 02:00 CET line-4 1",
                                        "2026-10-25 03:00 CET line-3 1"}));
    ASSERT_TRUE(report["failures"].is_array());
    // Attempts are programmed plus failed boards within the span: line-3 has three and one, line-4
    // has three and one. A board that is only reserved does not count.
    ASSERT_EQ(report["failures"].size(), 2U);
    EXPECT_EQ(report["failures"][0]["station"], "line-3");
    EXPECT_EQ(report["failures"][0]["failed"], 1);
    EXPECT_EQ(report["failures"][0]["attempted"], 4);
    EXPECT_EQ(report["failures"][1]["station"], "line-4");
    EXPECT_EQ(report["failures"][1]["failed"], 1);
    EXPECT_EQ(report["failures"][1]["attempted"], 4);
    // Only J2000048 is listed, reserved at 02:20Z, which is 03:20 CET. J2000051, reserved just
    // now, must not appear.
    ASSERT_EQ(report["open_reservations"].size(), 1U);
    EXPECT_EQ(report["open_reservations"][0]["serial"], "J2000048");
    EXPECT_EQ(report["open_reservations"][0]["location"], "0x22");
    EXPECT_EQ(report["open_reservations"][0]["reserved_at"], "2026-10-25 03:20 CET");
    // A duplicate is one serial seen with two chip IDs, here one in the log and one in the
    // database. J2000041 also stands in both sources, but with the same ID, and is not reported.
    ASSERT_EQ(report["duplicates"].size(), 1U);
    EXPECT_EQ(report["duplicates"][0]["serial"], "J2000047");
    ASSERT_EQ(report["duplicates"][0]["seen"].size(), 2U);
    EXPECT_EQ(report["duplicates"][0]["seen"][0]["chip_id"], "0000DDDD");
    EXPECT_EQ(report["duplicates"][0]["seen"][1]["chip_id"], "0000EEEE");
    EXPECT_EQ(report["series"]["next"], 52);
    // From 52 to 999999, both included, there are 999948 serials.
    EXPECT_EQ(report["series"]["left"], 999948);
    // Six boards in seven hours make about 20.6 a day, so the serials last roughly 48,609 days.
    EXPECT_NEAR(report["series"]["days_left"].get<double>(), 999948.0 / (6.0 * 24 / 7), 0.5);
    EXPECT_EQ(report["sources"][1]["bad_lines"], 1);  // line-4.log

    // Both charts drawn and the alarm shown in a real browser.
    std::filesystem::create_directories(KALVANE_TEST_ARTIFACTS);
    // The output goes to browser.out so that a failed check can show it in the test's message.
    const std::string check = std::string(KALVANE_REPORT_CHECKER) + " report.html " + KALVANE_TEST_ARTIFACTS +
                              "/report-from-database.png --alarm >browser.out 2>&1";
    EXPECT_EQ(std::system(check.c_str()), 0) << test_support::ReadFile("browser.out");
    EXPECT_NE(test_support::ReadFile("browser.out").find("canvases 2"), std::string::npos)
        << test_support::ReadFile("browser.out");
}

// Covers a serial with a row but no log line, one with a log line but no row, and one found in
// neither, which is the only case that ends with an exit code other than 0.
TEST_F(ReportDbTest, TraceShowsTheRowTheLogLinesAndTheNeighbours) {
    Seed();
    const StationRun failed = RunStation("trace J2000044 -I kalvane.ini --log line-4.log --json");
    ASSERT_EQ(failed.exitCode, 0) << failed.err;
    const Json trace = Json::parse(failed.out);
    EXPECT_EQ(trace["database"]["state"], "failed");
    EXPECT_EQ(trace["database"]["station"], "line-4");
    EXPECT_TRUE(trace["log_lines"].empty());
    // The neighbours are the serials on either side, J2000043 and then J2000045, each with its own
    // row and log lines. The second was programmed at 00:30Z, in the first of the two 02:00 hours,
    // hence CEST.
    EXPECT_EQ(trace["neighbours"][0]["serial"], "J2000043");
    EXPECT_EQ(trace["neighbours"][0]["database"]["chip_id"], "0000CCCC");
    EXPECT_EQ(trace["neighbours"][0]["log_lines"][0]["at"], "2026-10-25 00:05 CEST");
    EXPECT_EQ(trace["neighbours"][1]["database"]["programmed_at"], "2026-10-25 02:30 CEST");

    // In the log, absent from the database.
    const StationRun logged = RunStation("trace J2000060 -I kalvane.ini");
    EXPECT_EQ(logged.exitCode, 0) << logged.err;
    // A log line alone is enough for success. It is cited by file and line number: J2000060 is the
    // fourth line of line-3.log.
    EXPECT_NE(logged.out.find("database: absent"), std::string::npos) << logged.out;
    EXPECT_NE(logged.out.find("line-3.log:4"), std::string::npos) << logged.out;

    EXPECT_EQ(RunStation("trace J2000099 -I kalvane.ini").exitCode, 11);
}

TEST_F(ReportDbTest, TheReaderRoleReadsTheViewsAndNothingElse) {
    Seed();
    database_.Query(
        "DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'dashboards') THEN "
        "CREATE ROLE dashboards LOGIN; END IF; END $$");
    // Stands outside the block, so the membership is granted whether or not the role already
    // existed; granting it again does no harm.
    database_.Query("GRANT kalvane_reader TO dashboards");
    // The views are not limited to the report's span, so J2000050 counts as well: 7 programmed,
    // and 2 failed of 9 attempted. The last query picks the hour from 01:00Z, which holds only
    // J2000046, so the views keep the two 02:00 hours apart too.
    const test_support::PsqlRun views = test_support::RunPsql(database_, "dashboards", R"(
        SELECT sum(programmed) FROM kalvane.output_per_hour WHERE series = 'J2';
        SELECT sum(failed) || '/' || sum(attempted) FROM kalvane.failures;
        SELECT string_agg(serial || ' ' || location, ',') FROM kalvane.open_reservations;
        SELECT next_number || ' ' || serials_left FROM kalvane.series_standing WHERE series = 'J2';
        SELECT programmed FROM kalvane.output_per_hour
         WHERE hour = timestamptz '2026-10-25 01:00Z' AND station = 'line-4';
    )");
    ASSERT_EQ(views.exitCode, 0) << views.err;
    EXPECT_EQ(views.out, "7\n2/9\nJ2000048 0x22\n52 999948\n1\n");
    // A view reads its tables with its owner's rights, so the role can use the views while the
    // tables stay closed to it. PostgreSQL lets everyone execute a new function by default, so the
    // two function calls fail only if that right was taken away. Checking the message rules out
    // other failures, such as a misspelt name.
    for (const char* refused :
         {"SELECT count(*) FROM kalvane.devices", "SELECT count(*) FROM kalvane.series",
          "SELECT kalvane.filled_serial('J2', 1)", "SELECT * FROM kalvane.reserve('J2', 'dash')",
          "DELETE FROM kalvane.devices", "CREATE VIEW kalvane.mine AS SELECT 1"}) {
        const test_support::PsqlRun run = test_support::RunPsql(database_, "dashboards", refused);
        EXPECT_NE(run.exitCode, 0) << refused;
        EXPECT_NE(run.err.find("permission denied"), std::string::npos) << refused << ": " << run.err;
    }
}

// Starts from an empty database, loads the version 2 schema and a programmed row, and then follows
// the sequence an operator would: check, init, check. It sets its own folder and database, since
// the fixture's database already has the current schema.
TEST(ReportDbUpgradeTest, InitUpgradesVersionTwoInPlaceAndCheckNamesWhatIsMissing) {
    test_support::TempDir folder;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    test_support::TestDatabase database(false);
    ASSERT_EQ(test_support::RunPsql(database, "postgres", test_support::SchemaVersion2Sql()).exitCode, 0);
    database.Query("INSERT INTO kalvane.series (name, prefix, next_number) VALUES ('J2', 'J2', 43)");
    database.Query(
        "INSERT INTO kalvane.devices (serial, series, state, station, programmed_at) "
        "VALUES ('J2000042', 'J2', 'programmed', 'line-3', now())");
    // The connection string contains a space, so it is quoted to stay a single argument.
    const std::string admin = " --connection 'dbname=" + database.Name() + " user=postgres'";
    const StationRun old = RunStation("db check" + admin);
    EXPECT_EQ(old.exitCode, 10);
    // The check has to name each missing view, not stop at the first.
    for (const char* absent : {"object=kalvane.output_per_hour", "object=kalvane.failures",
                               "object=kalvane.open_reservations", "object=kalvane.series_standing"})
        EXPECT_NE(old.err.find(absent), std::string::npos) << old.err;
    EXPECT_NE(old.err.find("version 2, this program needs 3"), std::string::npos) << old.err;

    const StationRun init = RunStation("db init" + admin);
    EXPECT_EQ(init.exitCode, 0) << init.out << init.err;
    // init adds a row for version 3 and keeps the one for version 2, so the table lists the
    // versions applied.
    EXPECT_EQ(
        database.Query("SELECT string_agg(version::text, ',' ORDER BY version) FROM kalvane.schema_version"),
        "2,3");
    EXPECT_EQ(database.Query("SELECT serial || ' ' || state FROM kalvane.devices"), "J2000042 programmed");
    // The new view already counts the row written under version 2, so old data needs no separate
    // conversion to show up in it.
    EXPECT_EQ(database.Query("SELECT sum(programmed) FROM kalvane.output_per_hour"), "1");
    // Looks only for the missing-object code and leaves the exit code alone: the check runs as
    // postgres, a superuser, with more rights than a station should have.
    const StationRun check = RunStation("db check" + admin);
    EXPECT_EQ(check.err.find("E_DB_OBJECT_MISSING"), std::string::npos) << check.err;
    // Leaves the folder before its TempDir is destroyed at the end of the test.
    std::filesystem::current_path(previous);
}

}  // namespace

}  // namespace kalvane
