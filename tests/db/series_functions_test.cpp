// The schema's functions as the only way a station changes the series: a
// station's login through plain psql cannot move a series back or out of
// its prefix's range, take a number ahead of it, or write a row it did not
// reserve; one board takes one serial, checked under the series' lock;
// one prefix belongs to one series.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "factory/series_record.h"
#include "factory/session.h"
#include "rules/settings_rules.h"
#include "tests/db/test_database.h"

namespace kalvane::factory {

namespace {

using test_support::TestDatabase;

// The series and its rows, as one text that any change alters.
std::string Standing(const TestDatabase& database) {
    return database.Query(
        "SELECT (SELECT string_agg(name || ':' || prefix || ':' || next_number, ',' ORDER BY name) "
        "FROM kalvane.series) || ' / ' || coalesce((SELECT string_agg(serial || ':' || state, ',' ORDER BY "
        "serial) FROM kalvane.devices), '')");
}

TEST(SeriesFunctionsTest, StationLoginThroughPsqlCannotBreakTheSeries) {
    TestDatabase database;
    Session station(database.StationConnection());
    ASSERT_TRUE(Reserve(station, "J2", "line-3").reserved);  // J2000041, the series at 42
    const std::string before = Standing(database);
    ASSERT_EQ(before, "J2:J2:42 / J2000041:reserved");

    struct Case {
        const char* what;
        const char* sql;
        const char* out;  // psql's output when it succeeds; nullptr: it must fail
    };
    const Case cases[] = {
        {"move the series back", "UPDATE kalvane.series SET next_number = 1", nullptr},
        {"move it to the end of bigint", "UPDATE kalvane.series SET next_number = 9223372036854775807",
         nullptr},
        {"a failed row for a serial not reached",
         "INSERT INTO kalvane.devices (serial, series, state, station) VALUES ('J2000099', 'J2', 'failed', "
         "'x')",
         nullptr},
        {"a reserved row for a serial not reached",
         "INSERT INTO kalvane.devices (serial, series, state, station) VALUES ('J2000099', 'J2', 'reserved', "
         "'x')",
         nullptr},
        {"a reserved row turned programmed by hand",
         "UPDATE kalvane.devices SET state = 'programmed', programmed_at = now()", nullptr},
        {"a row deleted", "DELETE FROM kalvane.devices", nullptr},
        {"a series of its own", "INSERT INTO kalvane.series VALUES ('X', 'X', 1)", nullptr},
        {"a function of its own", "CREATE FUNCTION kalvane.x() RETURNS int LANGUAGE sql RETURN 1", nullptr},
        {"a function replaced",
         "CREATE OR REPLACE FUNCTION kalvane.record_failed(device_serial text) RETURNS text LANGUAGE sql "
         "RETURN 'reserved'",
         nullptr},
        {"a helper called directly", "SELECT kalvane.counter_value('1')", nullptr},
        {"the move function, backwards", "SELECT kalvane.move_series('J2', 1)", "backward\n"},
        {"the move function, past the prefix's range",
         "SELECT kalvane.move_series('J2', 9223372036854775807)", "beyond_range\n"},
        {"a reservation of a lower number, unconfirmed",
         "SELECT outcome, serial FROM kalvane.reserve('J2', 'x', 7)", "backward|J2000007\n"},
        {"a reservation past the prefix's range",
         "SELECT outcome, serial FROM kalvane.reserve('J2', 'x', 1000000)", "unformable|J21000000\n"},
        {"a reservation of a used serial, confirmed",
         "SELECT outcome, serial FROM kalvane.reserve('J2', 'x', 41, true)", "used|J2000041\n"},
        {"a record of a serial not reserved", "SELECT kalvane.record_failed('J2000099') IS NULL", "t\n"},
        {"a programmed record of a serial not reserved",
         "SELECT kalvane.record_programmed('J2000099', now(), 'C0FFEE42', '0x21') IS NULL", "t\n"},
        // The search path of a caller never reaches the functions.
        {"a search path of the caller's",
         "CREATE TEMP TABLE series (name text, prefix text, next_number bigint); "
         "INSERT INTO series VALUES ('J2', 'J2', 1); SET search_path = pg_temp, public; "
         "SELECT outcome, serial FROM kalvane.reserve('J2', 'x', 7)",
         "backward|J2000007\n"},
    };
    for (const Case& c : cases) {
        const test_support::PsqlRun run = test_support::RunPsql(database, "line_station", c.sql);
        if (c.out) {
            EXPECT_EQ(run.exitCode, 0) << c.what << ": " << run.err;
            EXPECT_EQ(run.out, c.out) << c.what;
        } else {
            EXPECT_NE(run.exitCode, 0) << c.what << ": " << run.out;
            EXPECT_NE(run.err.find("permission denied"), std::string::npos) << c.what << ": " << run.err;
        }
        EXPECT_EQ(Standing(database), before) << c.what;
    }

    // A number ahead is taken only by moving the series past it: no row
    // ever stands at or beyond the series' next number.
    const test_support::PsqlRun ahead =
        test_support::RunPsql(database, "line_station", "SELECT outcome FROM kalvane.reserve('J2', 'x', 50)");
    EXPECT_EQ(ahead.out, "reserved\n") << ahead.err;
    EXPECT_EQ(Standing(database), "J2:J2:51 / J2000041:reserved,J2000050:reserved");
}

TEST(SeriesFunctionsTest, ABoardOfTheSeriesTakesNoSecondSerial) {
    TestDatabase database;
    Session station(database.StationConnection());
    const std::string before = Standing(database);
    struct Case {
        const char* what;
        const char* boardSerial;
        bool inSeries;
    };
    const Case cases[] = {
        {"a serial below the series' next", "J2000040", true},
        {"one read by the counter rule (hexadecimal)", "J2$00028", true},
        {"the series' next itself", "J2000041", false},
        {"one ahead of the series", "J2000077", false},
        {"another prefix", "K9000001", false},
        {"a counter that does not read", "J20000-A", false},
        {"none known", "", false},
    };
    for (const Case& c : cases) {
        const ReserveOutcome outcome = Reserve(station, "J2", "line-3", c.boardSerial);
        ASSERT_FALSE(outcome.error) << c.what << ": " << outcome.error.text;
        EXPECT_EQ(outcome.boardInSeries, c.inSeries) << c.what;
        EXPECT_EQ(outcome.reserved.has_value(), !c.inSeries) << c.what;
        if (c.inSeries) {
            EXPECT_EQ(Standing(database), before) << c.what;
        }
        // Give the series back its state for the next row: a DBA may.
        database.Query("DELETE FROM kalvane.devices");
        database.Query("UPDATE kalvane.series SET next_number = 41");
        EXPECT_EQ(outcome.lockedNext, 41) << c.what;
    }

    // A rework of the board's own serial passes the check; a number asked
    // for another board carrying a serial of the series does not.
    database.Query("UPDATE kalvane.series SET next_number = 45");
    const ReserveOutcome rework = ReserveNumber(station, "J2", "line-3", 43, true, "J2000043", true);
    ASSERT_TRUE(rework.reserved) << rework.error.text;
    EXPECT_EQ(rework.reserved->serial, "J2000043");
    EXPECT_EQ(rework.lockedNext, 45);
    const ReserveOutcome notItsOwn = ReserveNumber(station, "J2", "line-3", 44, true, "J2000043", true);
    EXPECT_TRUE(notItsOwn.boardInSeries);
    const ReserveOutcome notRework = ReserveNumber(station, "J2", "line-3", 42, true, "J2000042", false);
    EXPECT_TRUE(notRework.boardInSeries);
    EXPECT_EQ(database.Query("SELECT next_number || ' ' || count(*) FROM kalvane.series, kalvane.devices "
                             "GROUP BY next_number"),
              "45 1");
}

// The database reads a board's counter as the stations do (the integer
// rule of the settings), so that both agree on which board is below.
TEST(SeriesFunctionsTest, CounterRuleOfTheDatabaseIsTheStations) {
    TestDatabase database;
    const char* const counters[] = {"0",
                                    "000041",
                                    "  12",
                                    "+7",
                                    "-5",
                                    "$FF",
                                    "-$1",
                                    "x80000000",
                                    "0X7fffffff",
                                    "$FFFFFFFF",
                                    "-$FFFFFFFF",
                                    "-$80000000",
                                    "$100000000",
                                    "2147483647",
                                    "2147483648",
                                    "-2147483648",
                                    "-2147483649",
                                    "0x",
                                    "$",
                                    "",
                                    " ",
                                    "+",
                                    "- 5",
                                    "12a",
                                    "1 ",
                                    "0x00000000001",
                                    "00000000000000012",
                                    "1\xC8"};
    for (const char* counter : counters) {
        std::int32_t value = 0;
        const bool reads = ReadIntegerText(counter, value);
        // The session's client encoding is code page 1250, as a station's.
        EXPECT_EQ(database.Query("SELECT coalesce(kalvane.counter_value($1)::text, 'none')", {counter}),
                  reads ? std::to_string(value) : "none")
            << "\"" << counter << "\"";
    }
}

TEST(SeriesFunctionsTest, APrefixBelongsToOneSeries) {
    TestDatabase database;
    Session admin(database.AdminConnection());
    const SeriesRead taken = CreateSeries(admin, "J2-B", "J2", 1);
    EXPECT_EQ(taken.error.kind, DbError::Kind::Rejected);
    EXPECT_NE(taken.error.text.find("the prefix J2 belongs to the series \"J2\""), std::string::npos)
        << taken.error.text;
    const SeriesRead own = CreateSeries(admin, "K9", "K9", 1);
    ASSERT_TRUE(own.state) << own.error.text;
    EXPECT_EQ(own.state->prefix, "K9");
    EXPECT_EQ(database.Query("SELECT count(*) FROM kalvane.series"), "2");
}

}  // namespace

}  // namespace kalvane::factory
