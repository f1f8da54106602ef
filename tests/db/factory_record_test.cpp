// The factory record against a real PostgreSQL server (tests/db/pg_server.sh
// starts one for the suite): reservations, the record of the outcome, the
// station role's rights, the connection setting, and what the database
// itself refuses.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "factory/schema.h"
#include "factory/series_record.h"
#include "factory/session.h"
#include "tests/db/test_database.h"
#include "tests/support/temp_dir.h"

namespace kalvane::factory {

namespace {

using test_support::TestDatabase;

// Reserved passes this name to Reserve, so the tests know which station a reserved row should
// carry.
constexpr char kStation[] = "line-3";

// Reserves the next J2 serial and returns it, or an empty string when nothing was reserved. A
// function that returns a value cannot use ASSERT, so a failure is noted and the caller goes on. A
// serial already in use comes back without an error, so only comparing the returned serial shows
// that case.
std::string Reserved(Session& session) {
    const ReserveOutcome outcome = Reserve(session, "J2", kStation);
    EXPECT_FALSE(outcome.error) << outcome.error.text;
    return outcome.reserved ? outcome.reserved->serial : "";
}

TEST(FactoryRecordTest, ReservationCommitsTheRowAndMovesTheSeriesOn) {
    TestDatabase database;
    Session session(database.StationConnection());
    ASSERT_FALSE(session.OpenError()) << session.OpenError().text;

    // In a fresh database J2 stands at 41. A serial is the prefix and the number padded to six
    // digits, so 41 gives J2000041. next_number is the number to hand out next, not the last one
    // used: after 41 and 42 it reads 43.
    EXPECT_EQ(Reserved(session), "J2000041");
    EXPECT_EQ(Reserved(session), "J2000042");
    EXPECT_EQ(database.Query("SELECT next_number FROM kalvane.series WHERE name = 'J2'"), "43");
    EXPECT_EQ(database.Query("SELECT state || ' ' || station FROM kalvane.devices WHERE serial = 'J2000041'"),
              "reserved line-3");
    // Committed: another connection sees it at once.
    Session other(database.StationConnection());
    EXPECT_EQ(ReadSeries(other, "J2").state->nextNumber, 43);
}

TEST(FactoryRecordTest, UsedSerialIsRefusedAndNothingChanges) {
    TestDatabase database;
    Session session(database.StationConnection());
    ASSERT_EQ(Reserved(session), "J2000041");

    // A station never moves the series back; a DBA may.
    const MoveOutcome back = MoveSeries(session, "J2", 41);
    // A step back is an answer, not an error: moved is false, backward says why, and error stays
    // empty.
    EXPECT_FALSE(back.moved);
    EXPECT_TRUE(back.backward);
    EXPECT_FALSE(back.error) << back.error.text;
    EXPECT_EQ(ReadSeries(session, "J2").state->nextNumber, 42);
    // Puts the number back on a serial that already has a row, so the next Reserve runs into
    // J2000041.
    database.Query("UPDATE kalvane.series SET next_number = 41");

    // Asks under another station's name, so that used->station below can only come from the stored
    // row and not from the caller.
    const ReserveOutcome again = Reserve(session, "J2", "line-4");
    EXPECT_FALSE(again.error) << again.error.text;
    EXPECT_FALSE(again.reserved);
    // A taken serial is reported through used, with error empty. ASSERT stops the test here,
    // because the next lines dereference it.
    ASSERT_TRUE(again.used);
    EXPECT_EQ(again.used->serial, "J2000041");
    EXPECT_EQ(again.used->station, kStation);
    EXPECT_EQ(again.used->state, "reserved");
    EXPECT_FALSE(again.used->reservedAt.empty());
    // The refused attempt adds no row and leaves the number at 41. The series does not step over a
    // used serial by itself; it stays there until it is moved.
    EXPECT_EQ(database.Query("SELECT count(*) FROM kalvane.devices"), "1");
    EXPECT_EQ(database.Query("SELECT next_number FROM kalvane.series"), "41");
    // Forward moves need no confirmation, up to the end of the prefix's
    // range (J2 leaves six digits) and no further.
    EXPECT_TRUE(MoveSeries(session, "J2", 50).moved);
    EXPECT_EQ(Reserved(session), "J2000050");
    // The last serial is J2999999, so 1000000 is still a valid next number and means that the
    // range is used up. 1000001 lies beyond that and is rejected.
    const MoveOutcome beyond = MoveSeries(session, "J2", 1000001);
    EXPECT_EQ(beyond.error.kind, DbError::Kind::Rejected);
    EXPECT_FALSE(beyond.moved);
    EXPECT_TRUE(MoveSeries(session, "J2", 1000000).moved);
    // K9 has no row in the series table, which counts as a Schema error and not as a rejected
    // value.
    EXPECT_EQ(MoveSeries(session, "K9", 1).error.kind, DbError::Kind::Schema);
}

// A next number of 1000000 may stand in the table; it is the reservation that fails. J2 with
// 1000000 would make J21000000, nine characters instead of eight, and the message has to name that
// serial. No row may be left behind.
TEST(FactoryRecordTest, SerialThatDoesNotFitIsNeverReserved) {
    TestDatabase database;
    database.Query("UPDATE kalvane.series SET next_number = 1000000");
    Session session(database.StationConnection());
    const ReserveOutcome outcome = Reserve(session, "J2", kStation);
    EXPECT_EQ(outcome.error.kind, DbError::Kind::Rejected);
    EXPECT_NE(outcome.error.text.find("J21000000"), std::string::npos) << outcome.error.text;
    EXPECT_EQ(database.Query("SELECT count(*) FROM kalvane.devices"), "0");
    EXPECT_EQ(Reserve(session, "K9", kStation).error.kind, DbError::Kind::Schema);
}

// A reserved row may become programmed or failed, and both states are final. Sending the same
// outcome again is accepted without effect, while the opposite outcome, or one for a serial never
// reserved, is rejected.
TEST(FactoryRecordTest, OutcomesAreRecordedOnceAndNeverChangedBack) {
    TestDatabase database;
    Session session(database.StationConnection());
    // Two rows, one for each outcome: J2000041 is programmed and J2000042 fails. The last query
    // relies on this order.
    const std::string programmed = Reserved(session);
    const std::string failed = Reserved(session);

    const std::string at = "2026-12-16 08:00:00.250000+00";
    EXPECT_FALSE(MarkProgrammed(session, programmed, at, "C0FFEE42", "0x1234"));
    // A replay of the same record changes nothing, its time included.
    EXPECT_FALSE(MarkProgrammed(session, programmed, "2026-12-17 09:00:00+00", "C0FFEE42", "0x1234"));
    // Compares inside the database as timestamptz, because the text form of a time depends on the
    // session's time zone. The first time must still stand after the replay. PostgreSQL writes a
    // true boolean as "t".
    EXPECT_EQ(database.Query("SELECT programmed_at = $1::timestamptz FROM kalvane.devices WHERE serial = $2",
                             {at, programmed}),
              "t");
    // Joining with || gives null if either side is null, so this one string proves that both
    // columns were filled.
    EXPECT_EQ(
        database.Query("SELECT chip_id || location FROM kalvane.devices WHERE serial = $1", {programmed}),
        "C0FFEE420x1234");
    EXPECT_FALSE(MarkFailed(session, failed));
    EXPECT_FALSE(MarkFailed(session, failed));

    struct Case {
        const char* what;
        DbError error;
    };
    // The calls run while the array is built, in the order written, and the loop afterwards only
    // compares their results. J2009999 was never reserved, and marking it must not create a row.
    const Case refused[] = {
        {"failed after programmed", MarkFailed(session, programmed)},
        {"programmed after failed", MarkProgrammed(session, failed, at, "", "")},
        {"programmed without reservation", MarkProgrammed(session, "J2009999", at, "", "")},
        {"failed without reservation", MarkFailed(session, "J2009999")},
    };
    for (const Case& c : refused) EXPECT_EQ(c.error.kind, DbError::Kind::Rejected) << c.what;
    // Exactly two states in serial order: neither row changed sides, and J2009999 left no row.
    EXPECT_EQ(database.Query("SELECT string_agg(state, ',' ORDER BY serial) FROM kalvane.devices"),
              "programmed,failed");
}

TEST(FactoryRecordTest, StationRoleHasTheRightsItUsesAndNoOthers) {
    TestDatabase database;
    Session station(database.StationConnection());
    // The programmed row gives the admin's UPDATE at the end something to act on, and the last
    // query a state to read.
    const std::string serial = Reserved(station);
    ASSERT_FALSE(MarkProgrammed(station, serial, "2026-12-16 08:00:00+00", "", ""));

    // missing lists rights the role lacks, needless those it has beyond its work. Both must be
    // empty for a station; the admin session then shows that needless does get filled.
    const SchemaCheck check = CheckSchema(station);
    EXPECT_FALSE(check.error) << check.error.text;
    EXPECT_EQ(check.version, kSchemaVersion);
    EXPECT_TRUE(check.missing.empty());
    EXPECT_TRUE(check.needless.empty());
    // A superuser may do everything: the check names what a station must not.
    Session admin(database.AdminConnection());
    EXPECT_FALSE(CheckSchema(admin).needless.empty());

    struct Case {
        const char* statement;
        DbError::Kind kind;
    };
    // Each statement must fail for want of rights, not on a constraint. The station has just
    // recorded an outcome through MarkProgrammed, yet may not UPDATE state and programmed_at
    // directly. PostgreSQL refuses DROP TABLE for want of ownership, and that has to come out as
    // Rights too.
    const Case refused[] = {
        {"DELETE FROM kalvane.devices", DbError::Kind::Rights},
        {"TRUNCATE kalvane.devices", DbError::Kind::Rights},
        {"UPDATE kalvane.devices SET serial = 'J2999999'", DbError::Kind::Rights},
        {"UPDATE kalvane.devices SET state = 'reserved', programmed_at = NULL", DbError::Kind::Rights},
        {"INSERT INTO kalvane.devices (serial, series, state, station) VALUES ('J2000099', 'J2', 'failed', "
         "'x')",
         DbError::Kind::Rights},
        {"DROP TABLE kalvane.devices", DbError::Kind::Rights},
        {"INSERT INTO kalvane.series (name, prefix, next_number) VALUES ('X', 'X', 1)",
         DbError::Kind::Rights},
        {"UPDATE kalvane.series SET next_number = 1", DbError::Kind::Rights},
        {"DELETE FROM kalvane.series", DbError::Kind::Rights},
    };
    // The statements share one session, so a refused one must not leave an aborted transaction
    // open: the next would then report that instead of its own refusal.
    for (const Case& c : refused) {
        const Rows rows = station.Run(c.statement);
        EXPECT_EQ(rows.error.kind, c.kind) << c.statement << ": " << rows.error.text;
    }
    // The record's rules hold for every role: a programmed row stays.
    EXPECT_EQ(admin.Run("UPDATE kalvane.devices SET state = 'reserved', programmed_at = NULL").error.kind,
              DbError::Kind::Rejected);
    EXPECT_EQ(database.Query("SELECT state FROM kalvane.devices"), "programmed");
}

// The one reservation moves the database off its starting values, to one row and number 42. Had
// the second run rebuilt the tables or reset the series, the counts would be 0 and 41.
TEST(FactoryRecordTest, ApplyingTheSchemaAgainKeepsTheRecord) {
    TestDatabase database;
    Session session(database.StationConnection());
    Reserved(session);
    Session admin(database.AdminConnection());
    const DbError again = ApplySchema(admin);
    EXPECT_FALSE(again) << again.text;
    EXPECT_EQ(database.Query("SELECT count(*) FROM kalvane.devices"), "1");
    EXPECT_EQ(database.Query("SELECT next_number FROM kalvane.series"), "42");
    // A station cannot apply it.
    EXPECT_EQ(ApplySchema(session).kind, DbError::Kind::Rights);
}

// TestDatabase(false) leaves out the schema. The session opens normally, and the gap shows only
// when CheckSchema or Reserve uses it. Connecting as admin rules out missing rights as the cause,
// and the message must name both the schema and the command that creates it.
TEST(FactoryRecordTest, MissingSchemaGivesAClearError) {
    TestDatabase database(false);
    Session session(database.AdminConnection());
    ASSERT_FALSE(session.OpenError()) << session.OpenError().text;
    const SchemaCheck check = CheckSchema(session);
    EXPECT_EQ(check.error.kind, DbError::Kind::Schema);
    EXPECT_NE(check.error.text.find("kalvane"), std::string::npos) << check.error.text;
    EXPECT_NE(check.error.text.find("db init"), std::string::npos) << check.error.text;
    EXPECT_EQ(Reserve(session, "J2", kStation).error.kind, DbError::Kind::Schema);
}

TEST(FactoryRecordTest, ConnectionWithASecretIsRefusedBeforeConnecting) {
    // The secret must be found in each form libpq reads: the keyword list, the user part of a URI
    // and its query. The passphrase of a TLS key counts like the login password.
    const char* const withSecret[] = {
        "host=/nowhere dbname=kalvane password=secret",
        "postgresql://line3:secret@/kalvane?host=/nowhere",
        "postgresql:///kalvane?host=/nowhere&password=secret",
        "service=kalvane sslpassword=keypass",
    };
    for (const char* connection : withSecret) {
        const Session session(connection);
        EXPECT_EQ(session.OpenError().kind, DbError::Kind::Refused) << connection;
        // The message has to name both ways to supply a password outside the connection string:
        // libpq's default file and the variable that points to another one.
        EXPECT_NE(session.OpenError().text.find("~/.pgpass"), std::string::npos) << session.OpenError().text;
        EXPECT_NE(session.OpenError().text.find("PGPASSFILE"), std::string::npos);
    }
    // A string that cannot be parsed, here for its open quote, gets the same kind as one with a
    // secret.
    const ParsedConnection unreadable = ParseConnection("host='unterminated");
    EXPECT_EQ(unreadable.error.kind, DbError::Kind::Refused);
    // TLS settings and the rest pass unchanged.
    const ParsedConnection tls =
        ParseConnection("postgresql://line3@db.example/kalvane?sslmode=verify-full&sslrootcert=/etc/ca.pem");
    ASSERT_FALSE(tls.error) << tls.error.text;
    // Collected as keyword=value in a set, so the order of the options does not matter. The name
    // before the @ of the URI comes out as the user option.
    std::set<std::string> options;
    for (const ConnectionOption& option : tls.options) options.insert(option.keyword + "=" + option.value);
    EXPECT_TRUE(options.count("sslmode=verify-full"));
    EXPECT_TRUE(options.count("sslrootcert=/etc/ca.pem"));
    EXPECT_TRUE(options.count("user=line3"));
}

TEST(FactoryRecordTest, WrongPasswordGivesTheServersMessage) {
    TestDatabase database;
    // Roles belong to the whole server and outlive a single test database, and CREATE ROLE has no
    // IF NOT EXISTS, so the block looks first.
    database.Query(
        "DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'kalvane_secret') THEN "
        "CREATE ROLE kalvane_secret LOGIN PASSWORD 'right' IN ROLE kalvane_station; END IF; END $$");
    test_support::TempDir folder;
    const std::string passFile = folder.File("pgpass");
    // The fields are host, port, database, user and password; a star matches any value.
    test_support::WriteFile(passFile, "*:*:*:kalvane_secret:wrong\n");
    // libpq ignores a pass file that others may read.
    std::filesystem::permissions(passFile, std::filesystem::perms::owner_read);
    const std::string connection = "dbname=" + database.Name() + " user=kalvane_secret passfile=" + passFile;
    const Session wrong(connection);
    // A refused login has the kind Unreachable, so only the server's text tells a wrong password
    // from a server that is down. Had libpq skipped the pass file, that text would be a different
    // one.
    EXPECT_EQ(wrong.OpenError().kind, DbError::Kind::Unreachable);
    EXPECT_NE(wrong.OpenError().text.find("password authentication failed"), std::string::npos)
        << wrong.OpenError().text;
    // The first file is read-only by now, so the right password goes into a file of its own.
    // Nothing else differs between the two connections, which pins the first failure on the
    // password.
    test_support::WriteFile(passFile + ".right", "*:*:*:kalvane_secret:right\n");
    std::filesystem::permissions(passFile + ".right", std::filesystem::perms::owner_read);
    const Session right("dbname=" + database.Name() + " user=kalvane_secret passfile=" + passFile + ".right");
    EXPECT_FALSE(right.OpenError()) << right.OpenError().text;
}

// Four processes reserve 50 serials each at the same time from one series. Each child writes its
// serials to a file named after its number, and the parent compares the files with the database
// once all children have ended.
TEST(FactoryRecordTest, ReservationsFromSeveralProcessesAreDistinct) {
    TestDatabase database;
    constexpr int kProcesses = 4;
    constexpr int kEach = 50;
    test_support::TempDir folder;
    std::vector<pid_t> children;
    for (int process = 0; process < kProcesses; ++process) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // A child of its own: its own connection, its own output file.
            Session session(database.StationConnection());
            std::ofstream out(folder.File(std::to_string(process)));
            for (int i = 0; i < kEach; ++i) {
                const ReserveOutcome outcome = Reserve(session, "J2", "station-" + std::to_string(process));
                // _exit skips destructors, so the child does not clean up the database and folder
                // objects it shares with the parent, nor does it run on into the rest of the test.
                // Buffered lines are lost here, but exit code 1 fails the test anyway.
                if (!outcome.reserved) _exit(1);
                out << outcome.reserved->serial << "\n";
            }
            // _exit does not flush streams, so the file has to be closed first. A failed write or
            // close leaves the stream in a failed state, which the exit code passes on.
            out.close();
            _exit(out ? 0 : 1);
        }
        children.push_back(child);
    }
    // Waits for all children before the files are read, since a running child may not have written
    // its lines yet. WIFEXITED also catches one killed by a signal.
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::set<std::string> serials;
    std::size_t lines = 0;
    for (int process = 0; process < kProcesses; ++process) {
        std::ifstream in(folder.File(std::to_string(process)));
        // lines counts each serial read, the set keeps only different ones, so equal totals mean
        // that no serial was handed out twice.
        for (std::string serial; std::getline(in, serial); ++lines) serials.insert(serial);
    }
    EXPECT_EQ(lines, std::size_t{kProcesses} * kEach);
    EXPECT_EQ(serials.size(), lines);
    EXPECT_EQ(database.Query("SELECT count(DISTINCT serial) FROM kalvane.devices"),
              std::to_string(kProcesses * kEach));
    // 41 plus 200 is 241: the number moved once per reservation, with none skipped.
    EXPECT_EQ(database.Query("SELECT next_number FROM kalvane.series"),
              std::to_string(41 + kProcesses * kEach));
}

}  // namespace

}  // namespace kalvane::factory
