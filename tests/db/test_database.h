// A database of its own for one test, on the throw-away server that
// tests/db/pg_server.sh started (PGHOST names its socket folder): made from
// install/postgresql/kalvane.sql, with one series and a login of the
// station role, and dropped afterwards.
#pragma once

#include <cstdint>
#include <string>

#include "factory/session.h"

namespace test_support {

class TestDatabase {
public:
    // A new database; with `withSchema` the schema applied, the series
    // "J2" (prefix J2, next number 41) made, and the login line_station
    // (a member of kalvane_station) able to connect.
    explicit TestDatabase(bool withSchema = true);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    const std::string& Name() const { return name_; }
    // Connection strings: the superuser, and the station's login.
    std::string AdminConnection() const { return "dbname=" + name_ + " user=postgres"; }
    std::string StationConnection() const { return "dbname=" + name_ + " user=line_station"; }

    // Runs `sql` (fixed text with $1...) as the superuser; the first field
    // of the first row, or "" (fails the test on an error).
    std::string Query(const char* sql, std::initializer_list<kalvane::factory::Field> params = {}) const;

private:
    std::string name_;
};

// What psql printed and its exit code.
struct PsqlRun {
    int exitCode = -1;
    std::string out;  // unaligned, tuples only
    std::string err;
};

// Runs `sql` through plain psql (of the test's server) as `user` on the
// test's database, stopping at the first error, as a person at a
// station's login would.
PsqlRun RunPsql(const TestDatabase& database, const std::string& user, const std::string& sql);

// The file of a version-1 schema (tests/db/schema_v1.sql), as a database
// made by an earlier Kalvane holds it.
std::string SchemaVersion1Sql();
// The same of a version-2 schema (tests/db/schema_v2.sql).
std::string SchemaVersion2Sql();

// Stops the test's server (pg_ctl's mode) or starts it again, through
// pg_server.sh (KALVANE_TEST_PG_SERVER); false when that failed.
bool StopServer(const char* mode = "immediate");
bool StartServer();

}  // namespace test_support
