/*
 * Gives each test a database of its own and drives the server that holds it. Constructing a
 * TestDatabase creates the database under a fresh name and, if asked, fills it; destroying it
 * drops the database. Queries run in-process as the superuser, while RunPsql goes through a shell
 * and temporary files to get psql's own output and exit code.
 */
#include "tests/db/test_database.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "factory/schema.h"
#include "tests/support/temp_dir.h"

namespace test_support {

namespace {

std::string ServerScript() {
    const char* script = std::getenv("KALVANE_TEST_PG_SERVER");
    return script ? script : "";
}

// Opens a new session for each call, so session settings and open transactions do not carry over
// to the next. No rows, an empty row and a NULL first field all give "", so a caller cannot tell
// them apart.
std::string AdminQuery(const std::string& connection, const char* sql,
                       std::initializer_list<kalvane::factory::Field> params) {
    kalvane::factory::Session session(connection);
    EXPECT_FALSE(session.OpenError()) << session.OpenError().text;
    kalvane::factory::Rows rows = session.Run(sql, params);
    EXPECT_FALSE(rows.error) << sql << ": " << rows.error.text;
    return rows.rows.empty() || rows.rows[0].empty() ? "" : rows.rows[0][0].value_or("");
}

// A name no other test of this or another process takes.
std::string NewDatabaseName() {
    // The process id separates test programs running at once, the counter the databases within
    // one: process 4321 gets kalvane_test_4321_1, then kalvane_test_4321_2.
    static std::atomic<int> count{0};
    return "kalvane_test_" + std::to_string(getpid()) + "_" + std::to_string(++count);
}

}  // namespace

TestDatabase::TestDatabase(bool withSchema) : name_(NewDatabaseName()) {
    kalvane::factory::Session server("dbname=postgres user=postgres");
    EXPECT_FALSE(server.OpenError()) << server.OpenError().text;
    // A database name cannot be a parameter; this one is the test's own.
    EXPECT_FALSE(server.RunScript(("CREATE DATABASE " + name_).c_str()));
    if (!withSchema) return;
    kalvane::factory::Session admin(AdminConnection());
    const kalvane::factory::DbError applied = kalvane::factory::ApplySchema(admin);
    EXPECT_FALSE(applied) << applied.text;
    EXPECT_FALSE(admin.RunScript(
        "DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'line_station') THEN "
        "CREATE ROLE line_station LOGIN; END IF; END $$; GRANT kalvane_station TO line_station"));
    Query("INSERT INTO kalvane.series (name, prefix, next_number) VALUES ('J2', 'J2', 41)");
}

TestDatabase::~TestDatabase() {
    // PostgreSQL refuses to drop the database a session is connected to, hence the connection to
    // postgres. FORCE ends sessions a test still has open, which would otherwise block the drop.
    kalvane::factory::Session server("dbname=postgres user=postgres");
    server.RunScript(("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)").c_str());
}

std::string TestDatabase::Query(const char* sql,
                                std::initializer_list<kalvane::factory::Field> params) const {
    return AdminQuery(AdminConnection(), sql, params);
}

PsqlRun RunPsql(const TestDatabase& database, const std::string& user, const std::string& sql) {
    const char* bindir = std::getenv("KALVANE_TEST_PG_BINDIR");
    EXPECT_NE(bindir, nullptr) << "not inside tests/db/pg_server.sh run";
    TempDir folder;
    WriteFile(folder.File("in.sql"), sql);
    // The names are the test's own: no quoting needed.
    const std::string command = std::string(bindir ? bindir : "/nonexistent") +
                                "/psql -X -q -A -t -v ON_ERROR_STOP=1 -U " + user + " -d " + database.Name() +
                                " -f " + folder.File("in.sql") + " >" + folder.File("out") + " 2>" +
                                folder.File("err") + " </dev/null";
    const int status = std::system(command.c_str());
    PsqlRun run;
    // The status from system() is encoded: a psql exit of 3 arrives as 768 and is unpacked here. A
    // shell ended by a signal, or one that never started, gives -1.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadFile(folder.File("out"));
    run.err = ReadFile(folder.File("err"));
    return run;
}

std::string SchemaVersion1Sql() {
    return ReadFile(KALVANE_TEST_SCHEMA_V1);
}

std::string SchemaVersion2Sql() {
    return ReadFile(KALVANE_TEST_SCHEMA_V2);
}

bool StopServer(const char* mode) {
    // The empty check comes first, so that without a script the shell is never handed " stop
    // immediate" as a command.
    return !ServerScript().empty() && std::system((ServerScript() + " stop " + mode).c_str()) == 0;
}

bool StartServer() {
    return !ServerScript().empty() && std::system((ServerScript() + " start").c_str()) == 0;
}

}  // namespace test_support
