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

    // A login that lost a right the station uses is told which, and one
    // that may write a table past the functions is warned.
    database.Query("REVOKE EXECUTE ON FUNCTION kalvane.record_failed(text) FROM kalvane_station");
    database.Query("GRANT UPDATE (next_number) ON kalvane.series TO kalvane_station");
    const StationRun rightless = RunStation("db check -I kalvane.ini");
    EXPECT_EQ(rightless.exitCode, 10) << rightless.out << rightless.err;
    EXPECT_NE(rightless.err.find("E_DB_RIGHT_MISSING The login lacks a right that a station needs. "
                                 "right=EXECUTE on kalvane.record_failed"),
              std::string::npos)
        << rightless.err;
    EXPECT_NE(rightless.out.find("W_DB_RIGHT_NEEDLESS The login has a right that a station must not have. "
                                 "right=UPDATE of kalvane.series"),
              std::string::npos)
        << rightless.out;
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
        // libpq cannot read it; its message would quote it, password and all.
        {"postgresql://line3:S3cretPw@[::1/kalvane", "J2", 2, "E_DB_CONNECTION_REFUSED"},
        {"dbname=" + database.Name() + " user=line_station", "K9", 10, "E_DB_SCHEMA"},  // no series K9
    };
    for (const Case& c : cases) {
        WriteSettings(c.connection, c.prefix);
        for (const char* json : {"", " --json"}) {
            const StationRun run = RunStation(std::string("db check -I kalvane.ini") + json);
            EXPECT_EQ(run.exitCode, c.exitCode) << c.connection << "\n" << run.out << run.err;
            EXPECT_NE((run.out + run.err).find(c.code), std::string::npos) << run.out << run.err;
            EXPECT_EQ((run.out + run.err).find("S3cret"), std::string::npos) << run.out << run.err;
        }
    }
    test_support::WriteFile("plain.ini", "[Serial]\r\nPrefix=J2\r\n");
    EXPECT_EQ(RunStation("db check -I plain.ini").exitCode, 2);
    EXPECT_EQ(RunStation("db check").exitCode, 1);
    EXPECT_EQ(RunStation("db drop -I kalvane.ini").exitCode, 1);
}

// A database that an earlier Kalvane made (schema version 1): `db check`
// sends its stations to `db init`, names series that share a prefix, and
// `db init` upgrades it in place only once they do not, its rows kept.
TEST_F(StationDbTest, InitUpgradesVersionOneInPlaceOnceNoPrefixIsShared) {
    test_support::TestDatabase database(false);
    database.Query(
        "DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'line_station') THEN "
        "CREATE ROLE line_station LOGIN; END IF; END $$");
    const test_support::PsqlRun applied =
        test_support::RunPsql(database, "postgres", test_support::SchemaVersion1Sql());
    ASSERT_EQ(applied.exitCode, 0) << applied.err;
    database.Query("GRANT kalvane_station TO line_station");
    // As version 1 let a station write: the rows of a line at work.
    database.Query(
        "INSERT INTO kalvane.series (name, prefix, next_number) VALUES ('J2', 'J2', 44), "
        "('J2-old', 'J2', 7), ('J20-line', 'J20', 5)");
    const test_support::PsqlRun rows = test_support::RunPsql(database, "line_station", R"(
        INSERT INTO kalvane.devices (serial, series, state, station) VALUES
            ('J2000041', 'J2', 'reserved', 'line-3'), ('J2000042', 'J2', 'reserved', 'line-3'),
            ('J2000043', 'J2', 'reserved', 'line-4');
        UPDATE kalvane.devices SET state = 'programmed', programmed_at = now() WHERE serial = 'J2000041';
        UPDATE kalvane.devices SET state = 'failed' WHERE serial = 'J2000042';
    )");
    ASSERT_EQ(rows.exitCode, 0) << rows.err;
    const std::string all =
        "SELECT string_agg(serial || ' ' || state || ' ' || station, ',' ORDER BY serial) "
        "FROM kalvane.devices";
    const std::string before = database.Query(all.c_str());
    WriteSettings("dbname=" + database.Name() + " user=line_station");
    const std::string dba = " --connection 'dbname=" + database.Name() + " user=postgres'";

    const StationRun oldCheck = RunStation("db check -I kalvane.ini");
    EXPECT_EQ(oldCheck.exitCode, 10) << oldCheck.out << oldCheck.err;
    EXPECT_NE(oldCheck.err.find("E_DB_PREFIX_CLASH More than one series forms serials of this prefix. "
                                "prefix=J2 series=J2,J2-old,J20-line"),
              std::string::npos)
        << oldCheck.err;
    EXPECT_NE(oldCheck.err.find("version 1, this program needs 3 (kalvane-station db init upgrades it)"),
              std::string::npos)
        << oldCheck.err;

    // Refused whole while the prefix is shared: nothing of version 2 applied.
    const StationRun clash = RunStation("db init" + dba);
    EXPECT_EQ(clash.exitCode, 9) << clash.out << clash.err;
    EXPECT_NE(clash.err.find(R"(prefix "J2": series "J2", "J2-old", "J20-line")"), std::string::npos)
        << clash.err;
    EXPECT_EQ(database.Query("SELECT max(version) FROM kalvane.schema_version"), "1");
    EXPECT_EQ(database.Query("SELECT count(*) FROM pg_proc WHERE proname = 'reserve'"), "0");

    database.Query("UPDATE kalvane.series SET prefix = 'J1' WHERE name = 'J2-old'");
    database.Query("UPDATE kalvane.series SET prefix = 'K20' WHERE name = 'J20-line'");
    const StationRun init = RunStation("db init -I kalvane.ini" + dba);
    EXPECT_EQ(init.exitCode, 0) << init.out << init.err;
    EXPECT_NE(init.out.find("I_SERIES series=J2 prefix=J2 next=44 station=line-3"), std::string::npos)
        << init.out;
    EXPECT_EQ(database.Query(all.c_str()), before);
    EXPECT_EQ(
        database.Query("SELECT string_agg(version::text, ',' ORDER BY version) FROM kalvane.schema_version"),
        "1,3");
    const StationRun check = RunStation("db check -I kalvane.ini");
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    EXPECT_EQ(check.out.find("W_"), std::string::npos) << check.out;

    // The station goes on where the series stood, through the functions
    // alone: its old rights are gone.
    const test_support::PsqlRun next = test_support::RunPsql(
        database, "line_station", "SELECT outcome || ' ' || serial FROM kalvane.reserve('J2', 'line-3')");
    EXPECT_EQ(next.out, "reserved J2000044\n") << next.err;
    const test_support::PsqlRun direct = test_support::RunPsql(
        database, "line_station", "UPDATE kalvane.devices SET state = 'failed' WHERE serial = 'J2000043'");
    EXPECT_NE(direct.exitCode, 0);
    EXPECT_NE(direct.err.find("permission denied"), std::string::npos) << direct.err;

    // From now on no series takes a prefix that forms another's serials,
    // whoever makes it; a prefix that only begins alike is its own.
    struct Made {
        const char* statement;
        bool refused;
    };
    // (J1 is J2-old's and K20 J20-line's now.)
    for (const Made& made : {Made{"INSERT INTO kalvane.series VALUES ('J2-new', 'J2', 1)", true},
                             Made{"INSERT INTO kalvane.series VALUES ('J20-new', 'J20', 1)", true},
                             Made{"INSERT INTO kalvane.series VALUES ('J-new', 'J', 1)", true},
                             Made{"INSERT INTO kalvane.series VALUES ('K2-new', 'K2', 1)", true},
                             Made{"INSERT INTO kalvane.series VALUES ('L-new', 'L2', 1)", false},
                             Made{"UPDATE kalvane.series SET prefix = 'J201' WHERE name = 'L-new'", true},
                             Made{"UPDATE kalvane.series SET prefix = 'L3' WHERE name = 'L-new'", false},
                             Made{"INSERT INTO kalvane.series VALUES ('J2A-new', 'J2A', 1)", false}}) {
        const test_support::PsqlRun run = test_support::RunPsql(database, "postgres", made.statement);
        EXPECT_EQ(run.exitCode != 0, made.refused) << made.statement << ": " << run.err;
        if (made.refused) {
            EXPECT_NE(run.err.find("forms serials of the series"), std::string::npos) << run.err;
        }
    }
}

}  // namespace

}  // namespace kalvane
