// A station's session with the factory database: the schema version at
// every start, a bound on waiting for a server that stops answering, one
// new connection after a dropped one, and a malformed connection setting
// refused without its text.
#include "factory/session.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <future>
#include <string>

#include "factory/station_record.h"
#include "tests/db/test_database.h"
#include "tests/support/temp_dir.h"

namespace kalvane::factory {

namespace {

using test_support::TestDatabase;

// The station's settings, its connection named `application` so that the
// superuser finds its backend.
DatabaseSettings Line(const TestDatabase& database, const std::string& application,
                      const std::string& extra = "") {
    return {database.StationConnection() + " application_name=" + application + extra, "J2", "line-3"};
}

// The pid of the backend serving the connection named `application`.
pid_t BackendOf(const TestDatabase& database, const std::string& application) {
    const std::string pid =
        database.Query("SELECT pid FROM pg_stat_activity WHERE application_name = $1", {application});
    return pid.empty() ? 0 : static_cast<pid_t>(std::stol(pid));
}

// Ends the backend of `application` as an administrator or a restart
// would, and waits until it is gone.
void EndBackend(const TestDatabase& database, const std::string& application) {
    EXPECT_EQ(database.Query("SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity "
                             "WHERE application_name = $1",
                             {application}),
              "t");
}

TEST(SessionTest, EveryStartRefusesAnotherSchemaVersion) {
    TestDatabase database;
    test_support::TempDir folder;
    StationRecord held(Line(database, "kalvane-held"), folder.File("kalvane.ini"));
    ASSERT_FALSE(held.Open());
    for (const char* version : {"4", "2"}) {
        database.Query("DELETE FROM kalvane.schema_version");
        database.Query("INSERT INTO kalvane.schema_version (version) VALUES ($1::integer)", {version});
        // A connection held from an earlier click, and a new one.
        const DbError again = held.Open();
        EXPECT_EQ(again.kind, DbError::Kind::Schema) << version << ": " << again.text;
        EXPECT_NE(again.text.find(std::string("version ") + version), std::string::npos) << again.text;
        StationRecord fresh(Line(database, "kalvane-fresh"), folder.File("kalvane.ini"));
        EXPECT_EQ(fresh.Open().kind, DbError::Kind::Schema) << version;
        EXPECT_EQ(fresh.Reserve().error.kind, DbError::Kind::Schema) << version;
    }
    EXPECT_EQ(database.Query("SELECT count(*) FROM kalvane.devices"), "0");
    EXPECT_EQ(database.Query("SELECT next_number FROM kalvane.series"), "41");
}

TEST(SessionTest, AStatementTimeoutIsSetUnlessTheLoginHasOne) {
    TestDatabase database;
    Session plain(database.StationConnection());
    EXPECT_EQ(plain.Run("SHOW statement_timeout").rows.at(0).at(0), "10s");
    Session own(database.StationConnection() + " options='-c statement_timeout=1500'");
    EXPECT_EQ(own.Run("SHOW statement_timeout").rows.at(0).at(0), "1500ms");
}

// A backend that stops answering (SIGSTOP: the server's process hangs,
// its socket stays open) after the reservation: the record goes to the
// spool within the session's bound, and the station is free again.
TEST(SessionTest, ARecordTheServerDoesNotAnswerGoesToTheSpool) {
    TestDatabase database;
    test_support::TempDir folder;
    StationRecord station(Line(database, "kalvane-stopped", " options='-c statement_timeout=1000'"),
                          folder.File("kalvane.ini"));
    ASSERT_FALSE(station.Open());
    const ReserveOutcome reserved = station.Reserve();
    ASSERT_TRUE(reserved.reserved) << reserved.error.text;
    const pid_t backend = BackendOf(database, "kalvane-stopped");
    ASSERT_GT(backend, 0);

    std::future<StationRecord::Recorded> recording;
    {
        // Declared after the future: the backend goes on before the future
        // waits for its end, also when a check below fails.
        struct Resumed {
            pid_t pid;
            ~Resumed() { kill(pid, SIGCONT); }
        } resumed{backend};
        ASSERT_EQ(kill(backend, SIGSTOP), 0);
        recording = std::async(std::launch::async, [&] {
            return station.RecordProgrammed(reserved.reserved->serial, std::chrono::system_clock::now(),
                                            "C0FFEE42", "0x21");
        });
        // A generous bound, not a measure of speed: a record that waits
        // for the stopped backend for good never comes back.
        ASSERT_EQ(recording.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    }
    const StationRecord::Recorded recorded = recording.get();
    EXPECT_FALSE(recorded.inDatabase);
    EXPECT_TRUE(recorded.spooled);
    EXPECT_EQ(recorded.error.kind, DbError::Kind::Unreachable);
    EXPECT_NE(recorded.error.text.find("no answer"), std::string::npos) << recorded.error.text;
    ASSERT_TRUE(test_support::Exists(station.SpoolFile()));

    // The next click connects anew and replays the record.
    ASSERT_FALSE(station.Open());
    EXPECT_FALSE(test_support::Exists(station.SpoolFile()));
    EXPECT_EQ(database.Query("SELECT state || ' ' || chip_id FROM kalvane.devices WHERE serial = $1",
                             {reserved.reserved->serial}),
              "programmed C0FFEE42");
}

TEST(SessionTest, AConnectionDroppedBeforeTheReservationIsMadeAnewOnce) {
    TestDatabase database;
    test_support::TempDir folder;
    StationRecord station(Line(database, "kalvane-dropped"), folder.File("kalvane.ini"));
    ASSERT_FALSE(station.Open());
    ASSERT_TRUE(station.Reserve().reserved);

    // Between two clicks (a window left open while the server restarted).
    EndBackend(database, "kalvane-dropped");
    const DbError opened = station.Open();
    EXPECT_FALSE(opened) << opened.text;
    // Between the click's start and its reservation.
    EndBackend(database, "kalvane-dropped");
    const ReserveOutcome next = station.Reserve();
    ASSERT_TRUE(next.reserved) << next.error.text;
    EXPECT_EQ(next.reserved->serial, "J2000042");
    EXPECT_EQ(database.Query("SELECT string_agg(serial, ',' ORDER BY serial) FROM kalvane.devices"),
              "J2000041,J2000042");
}

// libpq's own message for a setting it cannot read quotes the setting
// whole; none of it may reach a box, stderr or --json.
TEST(SessionTest, AMalformedConnectionIsRefusedWithoutItsText) {
    struct Case {
        const char* connection;
        const char* fault;
    };
    const Case cases[] = {
        {"postgresql://line3:S3cretPw@[::1/kalvane",
         "IPv6 host address whose \"[\" is never closed at position 29"},
        {"postgresql://line3:S3cretPw@[]/kalvane", "an empty IPv6 host address at position 29"},
        {"postgresql://line3:S3cretPw@[::1]x/kalvane", "an unexpected character after an IPv6 host address"},
        {"postgresql://line3:S3cretPw@db/kalvane?sslmode", "a query parameter without \"=\" at position 40"},
        {"postgresql://line3:S3cretPw@db/kalvane?sslmode=a=b", "a query parameter with a second \"=\""},
        {"postgresql://line3:S3cretPw@db/kalvane?S3cretPw=1", "an unknown query parameter at position 40"},
        {"postgresql://line3:S3cret%zzPw@db/kalvane",
         "not followed by two hexadecimal digits at position 26"},
        {"postgresql://line3:S3cret%00Pw@db/kalvane", "a \"%00\""},
        {"host=db password='S3cretPw", "a quoted value whose quote is never closed at position 18"},
        {"host=db S3cretPw", "an option without \"=\" at position 9"},
        {"host=db S3cretPw=1", "an unknown option at position 9"},
        {"line3:S3cretPw@db", "an option without \"=\" at position 1"},
        {"dbname=postgresql://line3:S3cretPw@db/kalvane", "dbname holds a connection string"},
    };
    for (const Case& c : cases) {
        const ParsedConnection parsed = ParseConnection(c.connection);
        EXPECT_EQ(parsed.error.kind, DbError::Kind::Refused) << c.connection;
        EXPECT_NE(parsed.error.text.find(c.fault), std::string::npos) << c.connection << "\n"
                                                                      << parsed.error.text;
        EXPECT_EQ(parsed.error.text.find("S3cret"), std::string::npos) << c.connection << "\n"
                                                                       << parsed.error.text;
        const Session session(c.connection);
        EXPECT_EQ(session.OpenError().text, parsed.error.text) << c.connection;
    }
}

}  // namespace

}  // namespace kalvane::factory
