// The server stopped at each step of a click (pg_ctl stop -m immediate, as
// a crash or a pulled cable leaves it), and the spool that keeps a
// programmed device's record until the server is back. Each case stops and
// starts the suite's own server, so these run in a ctest entry of their own.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "factory/record_spool.h"
#include "factory/series_record.h"
#include "factory/session.h"
#include "factory/station_record.h"
#include "tests/db/test_database.h"
#include "tests/support/temp_dir.h"

namespace kalvane::factory {

namespace {

using test_support::TestDatabase;

// Starts the server again when a case ends, also when it failed halfway.
struct ServerBack {
    ~ServerBack() { test_support::StartServer(); }
};

TEST(ServerStoppedTest, BeforeTheReservationNothingIsReserved) {
    TestDatabase database;
    {
        ServerBack back;
        ASSERT_TRUE(test_support::StopServer());
        Session session(database.StationConnection());
        EXPECT_EQ(session.OpenError().kind, DbError::Kind::Unreachable);
        EXPECT_NE(session.OpenError().text.find("connection"), std::string::npos) << session.OpenError().text;
        const ReserveOutcome outcome = Reserve(session, "J2", "line-3");
        EXPECT_EQ(outcome.error.kind, DbError::Kind::Unreachable);
        EXPECT_FALSE(outcome.reserved);
    }
    EXPECT_EQ(database.Query("SELECT count(*) FROM kalvane.devices"), "0");
    EXPECT_EQ(database.Query("SELECT next_number FROM kalvane.series"), "41");
}

TEST(ServerStoppedTest, OnAnOpenSessionTheReservationFailsWhole) {
    TestDatabase database;
    Session session(database.StationConnection());
    ASSERT_FALSE(session.OpenError());
    {
        ServerBack back;
        ASSERT_TRUE(test_support::StopServer());
        const ReserveOutcome outcome = Reserve(session, "J2", "line-3");
        EXPECT_EQ(outcome.error.kind, DbError::Kind::Unreachable) << outcome.error.text;
        EXPECT_FALSE(outcome.reserved);
    }
    EXPECT_EQ(database.Query("SELECT count(*) FROM kalvane.devices"), "0");
}

TEST(ServerStoppedTest, BetweenReservationAndRecordTheRowStaysReserved) {
    TestDatabase database;
    Session session(database.StationConnection());
    const ReserveOutcome reserved = Reserve(session, "J2", "line-3");
    ASSERT_TRUE(reserved.reserved) << reserved.error.text;
    {
        ServerBack back;
        ASSERT_TRUE(test_support::StopServer());
        EXPECT_EQ(MarkFailed(session, reserved.reserved->serial).kind, DbError::Kind::Unreachable);
    }
    // The serial is a gap with its reason: reserved by line-3, never recorded;
    // the series does not hand it out again.
    EXPECT_EQ(database.Query("SELECT state || ' ' || station FROM kalvane.devices"), "reserved line-3");
    Session after(database.StationConnection());
    const ReserveOutcome next = Reserve(after, "J2", "line-3");
    ASSERT_TRUE(next.reserved) << next.error.text;
    EXPECT_EQ(next.reserved->serial, "J2000042");
}

TEST(ServerStoppedTest, AfterProgrammingTheSpoolKeepsTheRecordUntilReplayed) {
    TestDatabase database;
    test_support::TempDir folder;
    const std::string spool = SpoolPathOf(folder.File("kalvane.ini"));
    Session session(database.StationConnection());
    const std::string first = Reserve(session, "J2", "line-3").reserved.value().serial;
    const std::string second = Reserve(session, "J2", "line-3").reserved.value().serial;
    const PendingRecord programmed{PendingRecord::Outcome::Programmed, first,
                                   UtcTimeText(std::chrono::system_clock::now()), "C0FFEE42", "0x21"};
    const PendingRecord failed{PendingRecord::Outcome::Failed, second, programmed.at, "", ""};
    {
        ServerBack back;
        ASSERT_TRUE(test_support::StopServer());
        EXPECT_EQ(MarkProgrammed(session, first, programmed.at, programmed.chipId, programmed.location).kind,
                  DbError::Kind::Unreachable);
        ASSERT_TRUE(SpoolRecord(spool, programmed).Ok());
        ASSERT_TRUE(SpoolRecord(spool, failed).Ok());
        // A replay while the server is down keeps the whole spool.
        Session down(database.StationConnection());
        const ReplayOutcome early = ReplaySpool(down, spool);
        EXPECT_EQ(early.error.kind, DbError::Kind::Unreachable);
        EXPECT_EQ(early.left, 2u);
        EXPECT_TRUE(test_support::Exists(spool));
    }
    const std::string kept = test_support::ReadFile(spool);
    Session restarted(database.StationConnection());
    const ReplayOutcome replay = ReplaySpool(restarted, spool);
    EXPECT_FALSE(replay.error) << replay.error.text;
    EXPECT_EQ(replay.replayed, 2u);
    EXPECT_FALSE(test_support::Exists(spool));
    // A replay cut short before the spool was removed runs again: nothing
    // is doubled, and the first record's time stays.
    test_support::WriteFile(spool, kept);
    EXPECT_FALSE(ReplaySpool(restarted, spool).error);
    EXPECT_EQ(
        database.Query("SELECT string_agg(serial || ' ' || state || ' ' || coalesce(chip_id, '-') || ' ' || "
                       "coalesce(location, '-'), ',' ORDER BY serial) FROM kalvane.devices"),
        first + " programmed C0FFEE42 0x21," + second + " failed - -");
    EXPECT_EQ(database.Query("SELECT programmed_at = $1::timestamptz FROM kalvane.devices WHERE serial = $2",
                             {programmed.at, first}),
              "t");
}

TEST(ServerStoppedTest, StationRecordSpoolsAndReplaysBeforeTheNextReservation) {
    TestDatabase database;
    test_support::TempDir folder;
    const std::string settings = folder.File("kalvane.ini");
    const DatabaseSettings line{database.StationConnection(), "J2", "line-3"};
    StationRecord station(line, settings);
    ASSERT_FALSE(station.Open());
    const ReserveOutcome reserved = station.Reserve();
    ASSERT_TRUE(reserved.reserved) << reserved.error.text;
    {
        ServerBack back;
        ASSERT_TRUE(test_support::StopServer());
        const StationRecord::Recorded recorded = station.RecordProgrammed(
            reserved.reserved->serial, std::chrono::system_clock::now(), "C0FFEE42", "0x21");
        EXPECT_FALSE(recorded.inDatabase);
        EXPECT_TRUE(recorded.spooled);
        EXPECT_EQ(recorded.error.kind, DbError::Kind::Unreachable);
        // The next click finds no database: it reserves nothing.
        EXPECT_EQ(station.Open().kind, DbError::Kind::Unreachable);
        EXPECT_EQ(station.Reserve().error.kind, DbError::Kind::Unreachable);
    }
    EXPECT_EQ(database.Query("SELECT state FROM kalvane.devices"), "reserved");
    // The server is back: the same station opens again, and the spool goes
    // in before its next reservation.
    ASSERT_FALSE(station.Open());
    EXPECT_FALSE(test_support::Exists(station.SpoolFile()));
    EXPECT_EQ(database.Query("SELECT state || ' ' || chip_id FROM kalvane.devices WHERE serial = $1",
                             {reserved.reserved->serial}),
              "programmed C0FFEE42");
    const ReserveOutcome next = station.Reserve();
    ASSERT_TRUE(next.reserved) << next.error.text;
    EXPECT_EQ(next.reserved->serial, "J2000042");
    EXPECT_TRUE(station.RecordFailed(next.reserved->serial, std::chrono::system_clock::now()).inDatabase);
    EXPECT_EQ(database.Query("SELECT count(*) FROM kalvane.devices WHERE state <> 'reserved'"), "2");
}

TEST(SpoolTest, LinesReadBackAndATornLineKeepsTheSpool) {
    const PendingRecord record{PendingRecord::Outcome::Programmed, "J2000041",
                               "2026-12-16 08:00:00.000000+00", "C0FFEE42", "0x21"};
    const std::string line = SpoolLine(record);
    EXPECT_EQ(line, "programmed\tJ2000041\t2026-12-16 08:00:00.000000+00\tC0FFEE42\t0x21\r\n");
    const std::optional<PendingRecord> back = ParseSpoolLine(line.substr(0, line.size() - 2));
    ASSERT_TRUE(back);
    EXPECT_EQ(SpoolLine(*back), line);
    for (const char* malformed : {"programmed\tJ2000041", "done\tJ2000041\tT\t\t", "failed\t\tT\t\t",
                                  "programmed\tJ2000041\tT\t\t\textra"}) {
        EXPECT_FALSE(ParseSpoolLine(malformed)) << malformed;
    }

    test_support::TempDir folder;
    const std::string spool = folder.File("kalvane.ini.spool");
    // The last line was cut by a crash in its write: nothing is replayed
    // (and no server is asked), the spool stays for a person to look at.
    test_support::WriteFile(spool, line + "failed\tJ2000042\t2026");
    Session none("host=/nonexistent-kalvane-socket-folder connect_timeout=1");
    const ReplayOutcome replay = ReplaySpool(none, spool);
    EXPECT_EQ(replay.error.kind, DbError::Kind::Spool);
    EXPECT_EQ(replay.replayed, 0u);
    EXPECT_EQ(test_support::ReadFile(spool), line + "failed\tJ2000042\t2026");
    // No spool: nothing to do.
    EXPECT_FALSE(ReplaySpool(none, folder.File("missing.spool")).error);
    // Something else at the spool's path is a spool that cannot be read:
    // the line stops, and it is never removed.
    const std::string folderThere = folder.File("folder.spool");
    std::filesystem::create_directory(folderThere);
    EXPECT_EQ(ReplaySpool(none, folderThere).error.kind, DbError::Kind::Spool);
    EXPECT_TRUE(std::filesystem::is_directory(folderThere));
}

// A record that the database contradicts stops the line as a spool stuck
// (the fronts' E_SPOOL_STUCK), never as a click refused, and stays.
TEST(SpoolTest, ARecordTheDatabaseContradictsIsTheSpoolStuck) {
    TestDatabase database;
    test_support::TempDir folder;
    const std::string settings = folder.File("kalvane.ini");
    StationRecord station({database.StationConnection(), "J2", "line-3"}, settings);
    ASSERT_FALSE(station.Open());
    const std::string programmed = station.Reserve().reserved.value().serial;  // J2000041
    const std::string failed = station.Reserve().reserved.value().serial;      // J2000042
    const std::string reserved = station.Reserve().reserved.value().serial;    // J2000043
    ASSERT_TRUE(station.RecordProgrammed(programmed, std::chrono::system_clock::now(), "", "").inDatabase);
    ASSERT_TRUE(station.RecordFailed(failed, std::chrono::system_clock::now()).inDatabase);
    const std::string rows = database.Query(
        "SELECT string_agg(serial || state, ',' ORDER BY serial) FROM "
        "kalvane.devices");

    const std::string at = "2026-12-16 08:00:00.000000+00";
    struct Case {
        const char* what;
        std::string line;
    };
    const Case cases[] = {
        {"programmed, no reservation", "programmed\tJ2000099\t" + at + "\t\t\r\n"},
        {"failed, no reservation", "failed\tJ2000099\t" + at + "\t\t\r\n"},
        {"programmed against failed", "programmed\t" + failed + "\t" + at + "\t\t\r\n"},
        {"failed against programmed", "failed\t" + programmed + "\t" + at + "\t\t\r\n"},
        {"a time the server refuses", "programmed\t" + reserved + "\t2026-13-45 99:00:00+00\t\t\r\n"},
    };
    for (const Case& c : cases) {
        test_support::WriteFile(station.SpoolFile(), c.line);
        const DbError error = station.Open();
        EXPECT_EQ(error.kind, DbError::Kind::Spool) << c.what << ": " << error.text;
        EXPECT_EQ(test_support::ReadFile(station.SpoolFile()), c.line) << c.what;
    }
    EXPECT_EQ(database.Query("SELECT string_agg(serial || state, ',' ORDER BY serial) FROM kalvane.devices"),
              rows);
    EXPECT_EQ(database.Query("SELECT next_number FROM kalvane.series"), "44");
}

}  // namespace

}  // namespace kalvane::factory
