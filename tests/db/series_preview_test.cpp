// A dry run's look at the series (factory/series_preview.h) on the suite's
// PostgreSQL server: the serial a reservation would take and its row, and
// the spool as a replay would find it, with nothing written anywhere.
#include "factory/series_preview.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tests/db/test_database.h"
#include "tests/support/temp_dir.h"

namespace kalvane::factory {

namespace {

using test_support::TestDatabase;

// Every row and the series, as one text.
std::string Everything(const TestDatabase& database) {
    // Without rows string_agg gives NULL, which would turn the whole text NULL, so coalesce keeps
    // the series part: "J241:" at the start. The series subselect is scalar and fails once a
    // second series exists.
    return database.Query(
        "SELECT (SELECT prefix || next_number FROM kalvane.series) || ':' || coalesce((SELECT "
        "string_agg(serial || ' ' || state, ',' ORDER BY serial) FROM kalvane.devices), '')");
}

TEST(SeriesPreviewTest, FindsWhatAReservationWouldTakeWithoutTakingIt) {
    TestDatabase database;
    // The row is put in directly, without moving the series from 41, so J2000043 stands ahead of
    // the next number, where a request for 43 runs into it.
    database.Query(
        "INSERT INTO kalvane.devices (serial, series, state, station) VALUES ('J2000043', 'J2', 'reserved', "
        "'line-9')");
    const std::string before = Everything(database);
    Session session(database.StationConnection());
    struct Case {
        // Empty asks for the series' next number.
        std::optional<std::int64_t> number;
        bool backwardConfirmed;
        const char* reserved;  // nullptr: none
        const char* used;
        bool backward;
    };
    // The rows share one database, and their results hold only while no preview writes. Had the
    // request for 50 really been taken, the series would stand at 51, and 43 would come back as
    // backward instead of used.
    const Case cases[] = {
        {std::nullopt, false, "J2000041", nullptr, false},  // the series' next
        {50, false, "J2000050", nullptr, false},            // a number ahead
        {43, false, nullptr, "J2000043", false},            // a number ahead that has a row
        {40, false, nullptr, nullptr, true},                // below the series
        {40, true, "J2000040", nullptr, false},             // below, confirmed
    };
    for (const Case& c : cases) {
        const ReserveOutcome outcome = PreviewReserve(session, "J2", c.number, c.backwardConfirmed);
        const std::string what = c.number ? std::to_string(*c.number) : "next";
        EXPECT_FALSE(outcome.error) << what << ": " << outcome.error.text;
        EXPECT_EQ(outcome.reserved ? outcome.reserved->serial : "", c.reserved ? c.reserved : "") << what;
        // The station is compared too, so the preview must return the row that holds the serial:
        // "J2000043 line-9".
        EXPECT_EQ(outcome.used ? outcome.used->serial + " " + outcome.used->station : "",
                  c.used ? std::string(c.used) + " line-9" : "")
            << what;
        EXPECT_EQ(outcome.backward, c.backward) << what;
    }
    // The database holds only the series J2, so asking for K9 is a schema error, not an empty
    // outcome.
    EXPECT_EQ(PreviewReserve(session, "K9", std::nullopt, false).error.kind, DbError::Kind::Schema);
    EXPECT_EQ(Everything(database), before);
}

TEST(SeriesPreviewTest, ChecksTheSpoolAsAReplayWouldWithoutReplayingIt) {
    TestDatabase database;
    // One row in each state a spool record can meet: reserved here for J2000041, failed for
    // J2000042, and programmed below for J2000043.
    database.Query(
        "INSERT INTO kalvane.devices (serial, series, state, station) VALUES ('J2000041', 'J2', 'reserved', "
        "'line-3'), ('J2000042', 'J2', 'failed', 'line-3')");
    database.Query(
        "INSERT INTO kalvane.devices (serial, series, state, station, programmed_at) VALUES ('J2000043', "
        "'J2', "
        "'programmed', 'line-3', now())");
    const std::string before = Everything(database);
    const std::string at = "2026-12-15 10:20:30.000000+00";
    // Builds one whole spool line of five tab-separated fields ended by CRLF, the fourth left
    // empty. An empty time stands for the valid one in `at`.
    const auto line = [&](const char* outcome, const char* serial, const std::string& time = "") {
        return std::string(outcome) + "\t" + serial + "\t" + (time.empty() ? at : time) + "\t\t0x21\r\n";
    };
    struct Case {
        const char* what;
        std::string spool;  // empty: none
        // Stays 0 on an error, even when good lines come before the bad one.
        std::size_t records;
        DbError::Kind kind;
    };
    // In the accepted spool J2000041 is still reserved and would be written, while J2000042 and
    // J2000043 already hold the same outcome; all three count. The refused time stands on the
    // reserved J2000041, so nothing but the time is at fault.
    const Case cases[] = {
        {"no spool", "", 0, DbError::Kind::None},
        {"records a replay writes or holds already",
         line("programmed", "J2000041") + line("failed", "J2000042") + line("programmed", "J2000043"), 3,
         DbError::Kind::None},
        {"a torn line", line("programmed", "J2000041") + "programmed\tJ20", 0, DbError::Kind::Spool},
        {"no reservation", line("programmed", "J2000041") + line("programmed", "J2000099"), 0,
         DbError::Kind::Spool},
        {"failed without a row", line("failed", "J2000099"), 0, DbError::Kind::Spool},
        {"programmed against failed", line("programmed", "J2000042"), 0, DbError::Kind::Spool},
        {"failed against programmed", line("failed", "J2000043"), 0, DbError::Kind::Spool},
        {"a time the server refuses", line("programmed", "J2000041", "2026-13-45 99:00:00+00"), 0,
         DbError::Kind::Spool},
    };
    test_support::TempDir folder;
    const std::string spool = folder.File("kalvane.ini.spool");
    Session session(database.StationConnection());
    for (const Case& c : cases) {
        // Clears the previous case's file, so that a case with an empty text really finds no
        // spool.
        std::filesystem::remove(spool);
        if (!c.spool.empty()) test_support::WriteFile(spool, c.spool);
        const SpoolCheck check = CheckSpoolRecords(session, spool);
        EXPECT_EQ(check.error.kind, c.kind) << c.what << ": " << check.error.text;
        EXPECT_EQ(check.records, c.records) << c.what;
        // A replay would remove the file once its records are in; the check must leave its bytes
        // as they were. A missing file reads as empty text, which matches the case without a
        // spool.
        EXPECT_EQ(test_support::ReadFile(spool), c.spool) << c.what;
    }
    // J2000041 must still be reserved, although several cases held a programmed record for it.
    EXPECT_EQ(Everything(database), before);
}

}  // namespace

}  // namespace kalvane::factory
